/*
 * Fills the shared firmware registry and prints it as a table. The ARM record comes from constants
 * in init, the DSP and F&L records from a list handed to updateFrom. The printer takes its records
 * as an argument and goes by their position, so the registry order decides which processor name a
 * line gets.
 */
#include "environment/FirmwareProvider.h"

#include <iostream>

#include "environment/FirmwareFactory.h"
#include "utils/Debug.h"

namespace details {

namespace {

// This program's own firmware: the application version and its build date.
constexpr const char* kArmVersion = "2.6.0";
constexpr const char* kArmBuildDate = "Oct 18 2022";

// Indexed by record position, so the order must match kArm, kDsp and kFl.
constexpr const char* kProcessorNames[] = {"ARM", "DSP", "F&L"};

}  // namespace

void ArmFwProvider::init(FirmwareSetupDescriptor /*descriptor*/) {
  FirmwareInfo& arm = FirmwareFactory::getInfo()[FirmwareFactory::kArm];
  arm.version = kArmVersion;
  arm.buildDate = kArmBuildDate;
  arm.buildNr = 0;
}

void ArmFwProvider::printVersion() {
  if (g_DebugMsgOn == 1) FwVersionPrinter().print(std::cout, FirmwareFactory::getInfo());
}

void ArmFwProvider::updateFrom(const std::vector<FirmwareInfo>& infos) {
  std::vector<FirmwareInfo>& registry = FirmwareFactory::getInfo();
  for (size_t index : {FirmwareFactory::kDsp, FirmwareFactory::kFl}) {
    // A list of two records updates the DSP and leaves F&L alone. The ARM record in the list is
    // not taken.
    if (index < infos.size()) registry[index] = infos[index];
  }
}

void FwVersionPrinter::print(std::ostream& out, const std::vector<FirmwareInfo>& infos) const {
  out << std::endl;
  out << "Firmware Information:\n" << "*********************\n";
  // The fixed bound of 3 keeps a longer list from reading past kProcessorNames.
  for (size_t index = 0; index < 3 && index < infos.size(); ++index) {
    const FirmwareInfo& info = infos[index];
    if (info.version == "None") continue;
    out << "Device: " << kProcessorNames[index] << " Version: " << info.version
        << " Build Date: " << info.buildDate << " Build Nr: " << info.buildNr << std::endl;
  }
  out << std::endl;
}

}  // namespace details
