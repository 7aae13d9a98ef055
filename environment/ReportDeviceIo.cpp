/*
 * Reads the report's IO lines from the one connected sensor device. The three features are looked
 * up once, then each line is selected on the device before its direction and level are read. All
 * lines share the one selector, so they are handled strictly one after the other while the device
 * lock is held.
 */
#include "environment/ReportDeviceIo.h"

#include <string>

#include "platform/device/DevicePropertiesUtils.h"
#include "platform/device/DeviceSet.h"
#include "platform/device/Manager.h"
#include "platform/device/PropertyEnum.h"

namespace {

using Device::Feature;
using Device::PropertyEnum;

// kNotOffered concerns one line and lets the loop go on, while kFailed ends the whole read.
enum class LineRead { kDone, kNotOffered, kFailed };

// Changes the line only after all values have been read, so a failed read leaves its old state and
// direction.
LineRead readLine(cReportIo& line, Feature& selector, Feature& mode, Feature& status) {
  Device::Property& selection = selector.valueProperty();
  const PropertyEnum* current = selection.value<PropertyEnum>();
  if (current == nullptr) return LineRead::kFailed;
  // Works on a copy, so the selector's property keeps its value when the channel is not offered.
  PropertyEnum wanted = *current;
  // Without the line the device would read whatever line was selected before.
  if (!wanted.select(line.m_s32Channel)) return LineRead::kNotOffered;
  selection.set(wanted, std::string());
  Device::Utils::setRwHint(selector, Device::Utils::kRwHintWrite);
  selection.notifyThis();

  Device::Utils::setRwHint(mode, Device::Utils::kRwHintRead);
  // The notification has to precede the value access, so that the direction belongs to the line
  // just selected. The status below follows the same order.
  mode.valueProperty().notifyThis();
  const PropertyEnum* direction = mode.valueProperty().value<PropertyEnum>();
  if (direction == nullptr) return LineRead::kFailed;

  Device::Utils::setRwHint(status, Device::Utils::kRwHintRead);
  status.valueProperty().notifyThis();
  const bool* level = status.valueProperty().value<bool>();
  if (level == nullptr) return LineRead::kFailed;

  // Any mode value other than 0 counts as output.
  line.m_s32Direction =
      direction->current().value != 0 ? cReportIo::kDirectionOutput : cReportIo::kDirectionInput;
  line.m_s32State = *level ? 1 : 0;
  return LineRead::kDone;
}

}  // namespace

bool fillReportDataFromDevice(std::vector<cReportIo>& lines, Device::Manager& manager) {
  return fillReportDataFromDevice(lines, manager.devices());
}

bool fillReportDataFromDevice(std::vector<cReportIo>& lines, const Device::DeviceSet& devices) {
  // Held until return, because the device and feature pointers below are used through the whole
  // loop.
  ReaderMutexLock lock(devices.mutex());
  if (devices.containers().size() != 1) return false;
  Device::RawDevice* device = devices.containers().front()->getRawDevice();
  if (device == nullptr) return false;
  Device::FeatureCategory* io = device->findCategory("DigitalIOControl");
  if (io == nullptr) return false;
  Feature* selector = io->findFeature("LineSelector");
  Feature* mode = io->findFeature("LineMode");
  Feature* status = io->findFeature("LineStatus");
  if (selector == nullptr || mode == nullptr || status == nullptr) return false;

  for (cReportIo& line : lines) {
    switch (readLine(line, *selector, *mode, *status)) {
      case LineRead::kDone:
        break;
      case LineRead::kNotOffered:
        line.m_s32State = 0;
        line.m_s32Direction = cReportIo::kDirectionNothing;
        break;
      case LineRead::kFailed:
        // Lines before this one already carry new values, so after false the list is a mixture and
        // the caller has to reset it.
        return false;
    }
  }
  return true;
}

void resetIoDataToDefault(std::vector<cReportIo>& lines) {
  for (cReportIo& line : lines) {
    line.m_s32State = 0;
    line.m_s32Direction = cReportIo::kDirectionNothing;
  }
}
