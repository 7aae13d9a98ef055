#pragma once
// A device manager whose sensor plays a script of the test, made known to the
// data tree for the object's lifetime.

#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/device/Manager.h"
#include "platform/idata/IData.h"
#include "tests/platform/device/TempScript.h"

class ScriptedManager {
 public:
  // A null script: the process has no sensor script.
  explicit ScriptedManager(const char* script) {
    if (script != nullptr) {
      m_script.write(script);
      setenv(Device::ScriptedSensor::kScriptVariable, m_script.path().c_str(), 1);
    } else {
      unsetenv(Device::ScriptedSensor::kScriptVariable);
    }
    m_manager = std::make_unique<Device::Manager>(Env::real());  // reads the variable once
    unsetenv(Device::ScriptedSensor::kScriptVariable);
    IData::setDeviceManager(*m_manager);
  }
  ~ScriptedManager() { IData::m_manager = nullptr; }
  ScriptedManager(const ScriptedManager&) = delete;
  ScriptedManager& operator=(const ScriptedManager&) = delete;

  Device::Manager& manager() { return *m_manager; }

 private:
  TempScript m_script;
  std::unique_ptr<Device::Manager> m_manager;
};
