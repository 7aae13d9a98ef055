#pragma once
// The firmware registry's providers: they fill the registry records and
// print the table.

#include <ostream>
#include <vector>

#include "environment/FirmwareInfo.h"

enum FirmwareSetupDescriptor { E_FW_SETUP_DEFAULT = 0 };

class FirmwareProvider {
 public:
  virtual ~FirmwareProvider() {}
  virtual void init(FirmwareSetupDescriptor descriptor) = 0;
  virtual void printVersion() = 0;
  virtual void updateFrom(const std::vector<FirmwareInfo>& infos) = 0;
};

namespace details {

// The provider of this program, which runs on the ARM processor.
class ArmFwProvider : public FirmwareProvider {
 public:
  // Sets the ARM record to this program's version and build date.
  void init(FirmwareSetupDescriptor descriptor) override;
  // The table on stdout, while the debug print is on.
  void printVersion() override;
  // Takes the DSP record from infos[1] and the F&L record from infos[2];
  // a record the list does not hold keeps its value.
  void updateFrom(const std::vector<FirmwareInfo>& infos) override;
};

class FwVersionPrinter {
 public:
  // infos holds at least the three records ARM, DSP and F&L.
  void print(std::ostream& out, const std::vector<FirmwareInfo>& infos) const;
};

}  // namespace details
