/*
 * Converts lists of firmware records to text and back, and checks the registry that getInfo()
 * shares across the process. Records end with "|" and their fields are split by commas. Creating a
 * provider already writes to the registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "environment/FirmwareFactory.h"

namespace {

std::vector<std::string> texts(const std::vector<FirmwareInfo>& infos) {
  std::vector<std::string> out;
  for (const FirmwareInfo& info : infos) out.push_back(info.toString());
  return out;
}

}  // namespace

TEST(FirmwareFactory, RegistryHoldsThreeRecords) {
  EXPECT_EQ(FirmwareFactory::getInfo().size(), 3u);
  // Equal addresses show that callers get the one shared list, not a copy.
  EXPECT_EQ(&FirmwareFactory::getInfo(), &FirmwareFactory::getInfo());
}

// A closing "|" adds no record, but an empty piece between two bars does: "a||b,c,1|" gives three,
// the middle one with an empty version.
TEST(FirmwareFactory, ListFromString) {
  const FirmwareFactory factory{};
  using Texts = std::vector<std::string>;
  struct Row {
    const char* text;
    Texts want;
  } rows[] = {
      {"None,None,0|None,None,0|None,None,0|", {"None,None,0", "None,None,0", "None,None,0"}},
      {"1.0,Jan 1 2023,7|2.0,Feb 2 2023,8", {"1.0,Jan 1 2023,7", "2.0,Feb 2 2023,8"}},
      {"1.0,Jan 1 2023,7|2.0,Feb 2 2023,8|", {"1.0,Jan 1 2023,7", "2.0,Feb 2 2023,8"}},
      {"a||b,c,1|", {"a,None,0", ",None,0", "b,c,1"}},
      {"|", {",None,0"}},
      {"", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(texts(factory.fromString(row.text)), row.want) << row.text;
}

TEST(FirmwareFactory, ListRoundTrip) {
  const FirmwareFactory factory{};
  EXPECT_EQ(factory.toString(std::vector<FirmwareInfo>(3)), "None,None,0|None,None,0|None,None,0|");
  EXPECT_EQ(factory.toString({}), "");
  // Each text ends with "|", because toString() writes one after every record.
  for (const char* text : {"None,None,0|None,None,0|None,None,0|",
                           "2.6.0,Oct 18 2022,0|2.0,Feb 2 2023,8|3.1,Mar 3 2023,9|", "x,y,1|"}) {
    EXPECT_EQ(factory.toString(factory.fromString(text)), text);
  }
}

TEST(FirmwareFactory, ProviderSetsTheArmRecord) {
  const FirmwareFactory factory{};
  std::unique_ptr<FirmwareProvider> provider(factory.createPlatformSpecificProvider(E_FW_SETUP_DEFAULT));
  ASSERT_NE(dynamic_cast<details::ArmFwProvider*>(provider.get()), nullptr);
  EXPECT_EQ(FirmwareFactory::getInfo()[FirmwareFactory::kArm].toString(), "2.6.0,Oct 18 2022,0");
}
