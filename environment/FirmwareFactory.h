#pragma once
// The firmware version registry: one record per processor of the device, at
// fixed places, for the life of the process. Used only by the command thread.

#include <string>
#include <vector>

#include "environment/FirmwareInfo.h"
#include "environment/FirmwareProvider.h"

class FirmwareFactory {
 public:
  static constexpr size_t kArm = 0;
  static constexpr size_t kDsp = 1;
  static constexpr size_t kFl = 2;

  // The registry: always three records; callers change them in place.
  static std::vector<FirmwareInfo>& getInfo();

  // Every record followed by "|", the last one too.
  std::string toString(const std::vector<FirmwareInfo>& infos) const;
  // The records of a list's text; a final "|" adds no record, an empty
  // piece between two "|" is a record of its own.
  std::vector<FirmwareInfo> fromString(const std::string& text) const;
  // A new provider, initialised with descriptor; the caller deletes it.
  FirmwareProvider* createPlatformSpecificProvider(FirmwareSetupDescriptor descriptor) const;

 private:
  static std::vector<FirmwareInfo> m_DeviceContexts;
};

// Creates a provider, prints the table and deletes the provider.
void vInitFirmwareVersion(FirmwareSetupDescriptor descriptor);
