/*
 * Keeps the process's firmware records, converts lists of them to text and back, and runs one
 * provider to print them. The provider's init writes into the same registry that its printVersion
 * reads, so init has to come first.
 */
#include "environment/FirmwareFactory.h"

std::vector<FirmwareInfo> FirmwareFactory::m_DeviceContexts(3);

std::vector<FirmwareInfo>& FirmwareFactory::getInfo() { return m_DeviceContexts; }

std::string FirmwareFactory::toString(const std::vector<FirmwareInfo>& infos) const {
  std::string text;
  for (const FirmwareInfo& info : infos) text += info.toString() + "|";
  return text;
}

std::vector<FirmwareInfo> FirmwareFactory::fromString(const std::string& text) const {
  std::vector<FirmwareInfo> infos;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('|', begin);
    // The last record may lack its "|". For "a|b" the second pass starts at 2 and finds none, so
    // end becomes 3, "b" is taken, and begin moves to 4, which ends the loop.
    if (end == std::string::npos) end = text.size();
    FirmwareInfo info;
    info.fromString(text.substr(begin, end - begin));
    infos.push_back(info);
    begin = end + 1;
  }
  return infos;
}

FirmwareProvider* FirmwareFactory::createPlatformSpecificProvider(
    FirmwareSetupDescriptor descriptor) const {
  FirmwareProvider* provider = new details::ArmFwProvider();
  provider->init(descriptor);
  return provider;
}

void vInitFirmwareVersion(FirmwareSetupDescriptor descriptor) {
  FirmwareFactory factory;
  FirmwareProvider* provider = factory.createPlatformSpecificProvider(descriptor);
  provider->printVersion();
  delete provider;
}
