#pragma once
// The IO lines of the status report, read from the sensor device through its
// "DigitalIOControl" features.

#include <vector>

#include "environment/ReportEntries.h"

namespace Device {
class DeviceSet;
class Manager;
}  // namespace Device

// Reads each line's level and direction from the manager's only device, holding its
// device lock shared. False when there is not exactly one device or a feature is
// missing or of the wrong kind. A line the selector does not offer reads "nothing".
bool fillReportDataFromDevice(std::vector<cReportIo>& lines, Device::Manager& manager);
bool fillReportDataFromDevice(std::vector<cReportIo>& lines, const Device::DeviceSet& devices);

// Every line: state 0, direction "nothing".
void resetIoDataToDefault(std::vector<cReportIo>& lines);
