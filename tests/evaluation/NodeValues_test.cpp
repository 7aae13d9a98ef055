// Values of the default tree set and read from command text.

#include "evaluation/NodeValues.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataModApplication.h"

namespace {

// The trailing dot lets a test append a bare node name to get a full path below the evaluation
// module.
const std::string kEval = std::string(DefaultTree::kEvaluation) + ".";

class NodeValuesTest : public testing::Test {
 protected:
  // Owns the tree. Node pointers fetched from it are borrowed and dangle once root is reset.
  std::unique_ptr<IData> root{DefaultTree::poBuild()};

  // Starting from "unchanged" exposes a read that reports success without writing its output. The
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::string get(const std::string& name) {
    std::string text = "unchanged";
    EXPECT_EQ(eGetValue(root.get(), kEval + name, text), E_TCP_OK) << name;
    return text;
  }
  // Empty limit texts count as not given: a plain value for "Int" succeeds with them, while a real
  // minimum on the same node is refused.
  eTCP_RESULT set(const std::string& name, const std::string& value, const std::string& min = "",
                  const std::string& max = "", const std::string& step = "", bool release = false) {
    return eSetValue(root.get(), kEval + name, value, min, max, step, release);
  }
};

TEST_F(NodeValuesTest, ValueTextsByClass) {
  // The last column is the text read back, which may differ from the text written: "2" reads as
  // "2=Auto", and 1250000.25 as "1.25e+06". Refused rows show the default value instead. A number
  // too large for the type, such as 99999999999 for "Int", is an invalid value, whereas 5000
  // parses and then fails the range check.
  const struct {
    const char* node;
    const char* value;
    eTCP_RESULT result;
    const char* after;
  } cases[] = {
      {"Int", "12abc", E_TCP_IDATA_INVALID_VALUE, "0"},
      {"Int", " 12", E_TCP_OK, "12"},
      {"Int", "12 ", E_TCP_IDATA_INVALID_VALUE, "0"},
      {"Int", "5000", E_TCP_IDATA_VALUE_RANGE, "0"},
      {"Int", "99999999999", E_TCP_IDATA_INVALID_VALUE, "0"},
      {"Int Result", "3", E_TCP_ACCESS_DENIED, "7"},
      {"Int64", "-9000000000", E_TCP_OK, "-9000000000"},
      {"Double", "0.1", E_TCP_OK, "0.1"},
      {"Double", "1250000.25", E_TCP_OK, "1.25e+06"},
      {"Double", "1e39", E_TCP_IDATA_INVALID_VALUE, "0"},
      {"Double", "2e7", E_TCP_IDATA_VALUE_RANGE, "0"},
      {"Enum", "2", E_TCP_OK, "2=Auto"},
      {"Enum", "9", E_TCP_IDATA_VALUE_RANGE, "0=Off"},
      {"String", "", E_TCP_OK, ""},
      {"String", "a text", E_TCP_OK, "a text"},
      {"Bool", "true", E_TCP_OK, "true"},
      {"Bool", "yes", E_TCP_IDATA_INVALID_VALUE, "false"},
  };
  for (const auto& c : cases) {
    // A new tree for each row keeps an accepted value out of the next one. Otherwise the refused
    // "12 " would read back the 12 stored by the row before it, not 0.
    root.reset(DefaultTree::poBuild());
    EXPECT_EQ(set(c.node, c.value), c.result) << c.node << " " << c.value;
    EXPECT_EQ(get(c.node), c.after) << c.node << " " << c.value;
  }
}

// The two nodes mirror each other: "Int" takes a value but no limits, while "Int Result" takes
// limits but, as the table above shows, no value.
TEST_F(NodeValuesTest, LimitsFollowTheIoType) {
  EXPECT_EQ(set("Int", "", "-5"), E_TCP_ACCESS_DENIED);
  EXPECT_EQ(set("Int Result", "", "-5", "50", "2"), E_TCP_OK);
  auto* result = dynamic_cast<IDataBasicInt*>(root->poGetIDataByPath(kEval + "Int Result"));
  EXPECT_EQ(result->minimum(), -5);
  EXPECT_EQ(result->maximum(), 50);
  EXPECT_EQ(result->step(), 2);
  // The value goes in although the limit was refused, and the refusal is reported.
  EXPECT_EQ(set("Int", "4", "bad"), E_TCP_IDATA_INVALID_VALUE);
  EXPECT_EQ(get("Int"), "4");
}

TEST_F(NodeValuesTest, ALinkedNodeNeedsItsRelease) {
  IData* node = root->poGetIDataByPath(kEval + "Double");
  IData* source = root->poGetIDataByPath(kEval + "Double Result");
  node->vSetDynamic(source);
  EXPECT_EQ(get("Double"), "2.5");  // read through the link
  // Without the release flag the write is refused and the link stays in place.
  EXPECT_EQ(set("Double", "1"), E_TCP_IDATA_EXECUTION);
  EXPECT_TRUE(node->bIsDynamic());
  // With the flag the link is dropped and the value stored, so the next read gives 1 and no longer
  // the source's 2.5.
  EXPECT_EQ(set("Double", "1", "", "", "", true), E_TCP_OK);
  EXPECT_FALSE(node->bIsDynamic());
  EXPECT_EQ(get("Double"), "1");
}

TEST_F(NodeValuesTest, ReadingNeedsATreeAndANode) {
  std::string text = "kept";
  EXPECT_EQ(eGetValue(nullptr, "x", text), E_TCP_IDATA_NO_DATA);
  EXPECT_EQ(eGetValue(root.get(), kEval + "Nothing", text), E_TCP_IDATA_INVALID_PATH);
  // "Point" gives a different error from a missing node: the path resolves, but the node's value
  // cannot be read as text.
  EXPECT_EQ(eGetValue(root.get(), kEval + "Point", text), E_TCP_IDATA_EXECUTION);
  // None of the three failed reads touched the caller's text.
  EXPECT_EQ(text, "kept");
  // A node in the error state still reads successfully, with "Error" in place of its value.
  root->poGetIDataByPath(kEval + "Int")->vSetState(IData::kStateError);
  EXPECT_EQ(get("Int"), "Error");
}

TEST_F(NodeValuesTest, TheTypedDoubleSetterTakesWhatAFloatCannot) {
  auto* node = dynamic_cast<IDataBasicDouble*>(root->poGetIDataByPath(kEval + "Double"));
  // The default maximum already refuses 2e7, so it is raised first. 1e39 lies above the largest
  // float, about 3.4e38, and the path-based setter rejects it as invalid.
  node->setMaximum(1e300);
  EXPECT_EQ(eSetValue(node, "1e39", "", "", "", false), E_TCP_OK);
  EXPECT_EQ(node->value(), 1e39);
}

TEST_F(NodeValuesTest, TheRunCounterTakesANumber) {
  EXPECT_EQ(eSetRunCounter(root.get(), "41"), E_TCP_OK);
  auto* app = dynamic_cast<IDataModApplication*>(root.get());
  EXPECT_EQ(app->poGetRunCounterNode()->value(), 41);
  EXPECT_EQ(eSetRunCounter(root.get(), "4x"), E_TCP_IDATA_INVALID_VALUE);
  // An empty text succeeds but leaves the counter at 41, as the last check shows.
  EXPECT_EQ(eSetRunCounter(root.get(), ""), E_TCP_OK);
  EXPECT_EQ(app->poGetRunCounterNode()->value(), 41);
}

}  // namespace

namespace {

TEST_F(NodeValuesTest, TypedSettersOfEnumStringAndBool) {
  auto* e = dynamic_cast<IDataBasicEnum*>(root->poGetIDataByPath(kEval + "Enum"));
  EXPECT_EQ(eSetValue(e, "1", false), E_TCP_OK);
  // The refused 4 leaves the 1 from the line before.
  EXPECT_EQ(eSetValue(e, "4", false), E_TCP_IDATA_VALUE_RANGE);
  EXPECT_EQ(e->value(), 1);
  auto* s = dynamic_cast<IDataBasicString*>(root->poGetIDataByPath(kEval + "String"));
  // Links the string node so that the next two calls show the typed setter following the same
  // release rule as the path-based one.
  s->vSetDynamic(root->poGetIDataByPath(kEval + "Int"));
  EXPECT_EQ(eSetValue(s, "t", false), E_TCP_IDATA_EXECUTION);
  EXPECT_EQ(eSetValue(s, "t", true), E_TCP_OK);
  EXPECT_EQ(s->value(), "t");
  auto* b = dynamic_cast<IDataBasicBool*>(root->poGetIDataByPath(kEval + "Bool"));
  // A display text is set first to show that a successful write clears it.
  b->setText("shown");
  EXPECT_EQ(eSetValue(b, "1", false), E_TCP_OK);
  EXPECT_TRUE(b->value());
  EXPECT_EQ(b->text(), "");
  EXPECT_EQ(eSetValue(b, "on", false), E_TCP_IDATA_INVALID_VALUE);
}

}  // namespace
