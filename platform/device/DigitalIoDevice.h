#pragma once
// A raw device whose category "DigitalIOControl" reaches the sensor's IO lines:
// "LineSelector" (an enumeration of the lines) picks the line that "LineMode"
// (0 input, 1 output) and "LineStatus" (a bool level) then read or write. Each
// feature's "RwHint" decides: 0 writes the value property to the sensor, 1 reads
// the sensor into it.

#include <memory>

#include "platform/device/RawDevice.h"
#include "platform/device/ScriptedSensor.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

namespace Device {

class DigitalIoDevice : public RawDevice {
 public:
  static constexpr const char* kCategory = "DigitalIOControl";

  // The selector offers the lines 0 to selectorLines - 1.
  explicit DigitalIoDevice(std::shared_ptr<ScriptedSensor> sensor,
                           int selectorLines = ScriptedSensor::kIoLines);

 private:
  void onSelector(Feature& feature, Property& value);
  void onMode(Feature& feature, Property& value);
  void onStatus(Feature& feature, Property& value);
  int selected() const;


  const std::shared_ptr<ScriptedSensor> m_poSensor;
  // The device set's lock is taken shared by readers, and they write the
  // selector too: the line has a guard of its own, held for no call out.
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  int m_s32Selected GUARDED_BY(m_oMutex) = 0;  // the line the selector last wrote
};

}  // namespace Device
