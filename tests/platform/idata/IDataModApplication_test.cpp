/*
 * Runs whole application trees and checks what a run leaves behind: a run word, a visible counter
 * node and the processing time of a module. The word and the node advance together but are stored
 * apart, so changing the node does not alter the word. The remaining tests cover the name and the
 * tree factory.
 */
#include "platform/idata/IDataModApplication.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"

namespace {

// One full cycle; the post-run step belongs to it and must follow the run.
void runOnce(IData& root) {
  root.vRun(IData::kRunModeNormal);
  root.vPostRun(IData::kRunModeNormal);
}

TEST(IDataModApplication, EachRunMovesTheRunWordAndTheCounterNode) {
  std::unique_ptr<IData> root(HelpersIData::poCreateDefaultTree(201, {}));
  auto* app = dynamic_cast<IDataModApplication*>(root.get());
  ASSERT_NE(app, nullptr);
  IData* counter = root->poGetIDataByPath("Module Application.Run Counter");
  ASSERT_EQ(counter, app->poGetRunCounterNode());
  EXPECT_EQ(HelpersIData::u64GetRealRunCounter(root.get()), 0u);

  runOnce(*root);
  runOnce(*root);
  EXPECT_EQ(HelpersIData::u64GetRealRunCounter(root.get()), 2u);
  EXPECT_EQ(app->poGetRunCounterNode()->value(), 2);

  // Setting the counter node does not touch the run word.
  app->poGetRunCounterNode()->setValue(100);
  runOnce(*root);
  // The node counts on from its own value, 100 to 101, and is not overwritten with the run word,
  // which is 3.
  EXPECT_EQ(app->poGetRunCounterNode()->value(), 101);
  EXPECT_EQ(HelpersIData::u64GetRealRunCounter(root.get()), 3u);
}

TEST(IDataModApplication, ARunWritesEachModulesProcessingTime) {
  std::unique_ptr<IData> root(HelpersIData::poCreateDefaultTree(201, {}));
  auto* module = dynamic_cast<IDataMod*>(root->poGetIDataByPath("Module Application.Module Evaluation"));
  ASSERT_NE(module, nullptr);
  auto* time = dynamic_cast<IDataBasicInt*>(module->poGetProcessTimeNode());
  ASSERT_NE(time, nullptr);
  // A negative start value shows that the run wrote the node; 0 is a valid time for a quick
  // module.
  time->setValue(-1);
  runOnce(*root);
  EXPECT_GE(time->value(), 0);
}

TEST(IDataModApplication, NameIsTheProjectNameText) {
  IDataModApplication app;
  app.poGetStringNode(IDataModApplication::kProjectNameName)->assign("Demo");
  EXPECT_EQ(app.oGetName(), "Demo");
}

TEST(HelpersIData, DefaultTreeOnlyForKnownKindsAndNoTriggerWithoutDevice) {
  // The factory answers an unsupported kind with null, so callers must check before using the
  // tree.
  EXPECT_EQ(HelpersIData::poCreateDefaultTree(200, {}), nullptr);
  EXPECT_EQ(HelpersIData::poCreateDefaultTree(206, {}), nullptr);
  EXPECT_EQ(HelpersIData::u64GetRealRunCounter(nullptr), 0u);
  EXPECT_EQ(HelpersIData::deviceTrigger(nullptr, "", ""), 0);
}

}  // namespace
