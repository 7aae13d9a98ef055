#include "platform/serializer/Transporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/archive/Archiver.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"

namespace {

// Every node as "path|value|io|link", depth first.
void describe(const IData* node, std::vector<std::string>& out) {
  out.push_back(node->oGetPath() + "|" + node->oValueAsText() + "|" +
                std::to_string(node->eGetIoType()) + "|" +
                (node->bIsDynamic() ? node->oGetDynamic(false)->oGetPath() : ""));
  for (const IData* child : node->children()) describe(child, out);
}

std::unique_ptr<IData> sampleTree() {
  auto root = std::make_unique<IDataModApplication>();
  root->poGetStringNode(IDataModApplication::kUserName)->assign("ann");
  root->poGetStringNode(IDataModApplication::kProjectNameName)->assign("demo");
  auto* module = new IDataMod("Module Threshold");
  root->vAppendChild(module);
  auto* threshold = new IDataBasicInt("Threshold", E_IO_TYPE_INPUT, 42);
  threshold->setMinimum(0);
  threshold->setMaximum(100);
  module->vAppendChild(threshold);
  module->vAppendChild(new IDataBasicDouble("Gain", E_IO_TYPE_INPUT, 1.25));
  module->vAppendChild(new IDataBasicBool("Pass", E_IO_TYPE_RESULT, true));
  module->vAppendChild(new IDataBasicString("Label", E_IO_TYPE_INPUT, "a \"quoted\" <text>"));
  auto* linked = new IDataBasicInt("Linked");
  module->vAppendChild(linked);
  linked->vSetDynamic(threshold);
  return root;
}

TEST(Transporter, SaveThenLoadGivesAnEquivalentTreeInOneFlatMember) {
  std::unique_ptr<IData> tree = sampleTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, tree.get());
  EXPECT_TRUE(serializer.getErrors().empty());
  Archive::Archiver reader(static_cast<const ContainerAdapter&>(content), 0);
  EXPECT_EQ(reader.list(Archive::NoFilter()), std::vector<std::string>{Transporter::kTreeMember});

  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_TRUE(deserializer.getErrors().empty());
  EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 0);
  std::vector<std::string> before, after;
  describe(tree.get(), before);
  describe(back.get(), after);
  EXPECT_EQ(after, before);
  auto* threshold = dynamic_cast<IDataBasicInt*>(back->poGetIDataByPath(
      "Module Application.Module Threshold.Threshold"));
  ASSERT_NE(threshold, nullptr);
  EXPECT_EQ(threshold->maximum(), 100);
  EXPECT_NE(dynamic_cast<IDataModApplication*>(back.get()), nullptr);
}

TEST(Transporter, AModuleSavesAlone) {
  std::unique_ptr<IData> tree = sampleTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  EXPECT_EQ(serializer.saveModuleToMemory(content, tree->poGetIDataByPath(
                                                       "Module Application.Module Threshold")),
            0);
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->oGetDescription(), "Module Threshold");
  // The link's source lay inside the module: it is kept.
  EXPECT_TRUE(back->poGetIDataByPath("Module Threshold.Linked")->bIsDynamic());
  EXPECT_NE(serializer.saveModuleToMemory(content, nullptr), 0);
}

TEST(Transporter, ContentItCannotReadGivesNoTreeAndAnError) {
  const std::vector<std::string> trees = {"", "<tree/>", "<tree><node name=\"x\"/></tree>", "<tree><node"};
  for (const std::string& text : trees) {
    VectorAdapter content;
    {
      Archive::Archiver writer(content, 0);
      writer.push_back(Transporter::kTreeMember, std::vector<uint8_t>(text.begin(), text.end()));
    }
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
    EXPECT_FALSE(back) << text;
    EXPECT_FALSE(deserializer.getErrors().empty()) << text;
  }
  const std::string unknown =
      "<tree><node class=\"IDataMod\" name=\"M\"><node class=\"Nope\" name=\"n\"/>"
      "<node class=\"IDataBasicInt\" name=\"i\" link=\"M.missing\"/></node></tree>";
  VectorAdapter content;
  {
    Archive::Archiver writer(content, 0);
    writer.push_back(Transporter::kTreeMember, std::vector<uint8_t>(unknown.begin(), unknown.end()));
  }
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_EQ(deserializer.getErrors().size(), 2u);
  EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 1);
}

}  // namespace
