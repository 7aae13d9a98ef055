#include "platform/idata/IDataDevInput.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataModApplication.h"

namespace {

TEST(IDataDevInput, IsFoundWhereverItSitsInTheTree) {
  EXPECT_EQ(HelpersIData::poGetModInputDevice(nullptr), nullptr);
  IDataModApplication root;
  EXPECT_EQ(HelpersIData::poGetModInputDevice(&root), nullptr);
  auto* module = new IDataMod("Module Acquisition");
  root.vAppendChild(module);
  IData* created = IData::poCreateIData("IDataDevInput");
  ASSERT_NE(dynamic_cast<IDataDevInput*>(created), nullptr);
  module->vAppendChild(created);
  module->vAppendChild(new IDataDevInput("Second Input"));
  EXPECT_EQ(HelpersIData::poGetModInputDevice(&root), created);
}

TEST(IDataDevInput, TheLongWaitIsOneProcessWideFlag) {
  EXPECT_FALSE(IDataDevInput::getDoLongWaitOnce());
  IDataDevInput::setDoLongWaitOnce(true);
  EXPECT_TRUE(IDataDevInput::getDoLongWaitOnce());
  IDataDevInput::setDoLongWaitOnce(false);
}

TEST(IDataDevInput, CountsWhatItIsAskedFor) {
  IDataDevInput input;
  EXPECT_EQ(input.nUpdateDevice(true), 0);
  input.refreshIDataDeviceIdentifiers();
  input.refreshIDataDeviceIdentifiers();
  EXPECT_EQ(input.u64Updates(), 1u);
  EXPECT_EQ(input.u64IdentifierRefreshes(), 2u);
  EXPECT_EQ(input.u32GetBusy(), 0u);
}

}  // namespace
