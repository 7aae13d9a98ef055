#pragma once
// The sensor behind the device stand-in. What it delivers comes from a small text
// file, reread whenever it changes, so that a test can drive a running process:
//
//   # comment
//   io <line 0..3> <input|output> <0|1>     level and direction of a digital IO line
//
// Unknown keywords are skipped. Lines the script does not name are inputs at level 0.
// The same script paces the devices' steps and names the device's identity
// (SensorSteps).
// Safe for any thread.

#include <array>
#include <cstdint>
#include <string>

#include "platform/device/ScriptFile.h"
#include "utils/Mutex.h"

namespace Device {

class ScriptedSensor {
 public:
  // Names the script of the process's sensor.
  static constexpr const char* kScriptVariable = "OMBREL_SENSOR_SCRIPT";
  static constexpr int kIoLines = SensorScript::kIoLines;

  using IoLine = SensorScript::IoLine;

  // An empty path, or a missing file, is a sensor whose lines are all low inputs.
  explicit ScriptedSensor(std::string scriptPath);
  // The path named by OMBREL_SENSOR_SCRIPT; empty when it is unset.
  static std::string scriptPathFromEnvironment();

  // A line outside 0..3 reads as a low input.
  IoLine ioLine(int line);
  // Written by the device's side; stays until the script changes.
  void setIoLine(int line, IoLine value);

 private:
  void refreshLocked() REQUIRES(m_oMutex);

  Mutex m_oMutex;
  ScriptFile m_oScript GUARDED_BY(m_oMutex);
  std::array<IoLine, kIoLines> m_aLines GUARDED_BY(m_oMutex) = {};
};

}  // namespace Device
