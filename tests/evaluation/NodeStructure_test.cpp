// Structure edits and binary data on the default tree.

#include "evaluation/NodeStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeinfo>

#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Transporter.h"

namespace {

// Without a trailing dot, as it also serves as the path of the evaluation module itself; at() adds
// the dot.
const std::string kEval = DefaultTree::kEvaluation;

class NodeStructureTest : public testing::Test {
 protected:
  std::unique_ptr<IData> root{DefaultTree::poBuild()};
  // Searches anew on every call and gives null for a missing node, so a result may differ after an
  // edit.
  IData* at(const std::string& name) { return root->poGetIDataByPath(kEval + "." + name); }
};

TEST_F(NodeStructureTest, BinaryLengthsStayInsideTheData) {
  // The header text has 15 characters and the data 4, 19 in all. A length of 4 takes the last four
  // bytes, so the binary data is counted from the end of the message.
  const std::string data = "<TAVO CMD=\"x\"/>" + std::string("ABCD");
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const int size = static_cast<int>(data.size());
  const std::string path = kEval + ".Binary";
  auto* binary = dynamic_cast<IDataBinary*>(at("Binary"));
  EXPECT_EQ(eSetBinary(root.get(), path, "4", size, bytes, false), E_TCP_OK);
  EXPECT_EQ(std::string(binary->bytes().begin(), binary->bytes().end()), "ABCD");
  // 19 would take the whole message and leave nothing for the header, and 20 is more than there
  // is. The lowest int has no positive counterpart, so a check that negates it would fail. A
  // refused length leaves the four old bytes in place.
  for (const char* bad : {"-4", "-2147483648", "19", "20", "4x", ""}) {
    EXPECT_EQ(eSetBinary(root.get(), path, bad, size, bytes, false), E_TCP_IDATA_INVALID_PATH)
        << bad;
    EXPECT_EQ(binary->bytes().size(), 4u) << bad;
  }
  EXPECT_EQ(eSetBinary(root.get(), kEval + ".Int", "4", size, bytes, false),
            E_TCP_IDATA_EXECUTION);
  EXPECT_EQ(eSetBinary(root.get(), kEval + ".None", "4", size, bytes, false),
            E_TCP_IDATA_INVALID_PATH);
}

TEST_F(NodeStructureTest, LinksNeedALinkableInputOfAKindredClass) {
  const std::string result = kEval + ".Double Result";
  // An integer may follow a double: the classes need to be akin, not equal. The empty target in
  // the next call removes the link again.
  EXPECT_EQ(eSetDynamicLink(root.get(), kEval + ".Int", result), E_TCP_OK);
  EXPECT_TRUE(at("Int")->bIsDynamic());
  EXPECT_EQ(eSetDynamicLink(root.get(), kEval + ".Int", ""), E_TCP_OK);
  EXPECT_FALSE(at("Int")->bIsDynamic());
  EXPECT_EQ(eSetDynamicLink(root.get(), kEval + ".Int", kEval + ".Point"), E_TCP_IDATA_EXECUTION);
  // The target is the one accepted above; here it is the node to be linked that is refused, as a
  // result is no linkable input.
  EXPECT_EQ(eSetDynamicLink(root.get(), kEval + ".Int Result", result), E_TCP_IDATA_EXECUTION);
}

TEST_F(NodeStructureTest, ModulesAreAddedRenamedAndDeleted) {
  std::string path;
  // A point is no module, so the class name is refused before anything is added.
  EXPECT_EQ(eAddModule(root.get(), "IDataGeoPoint", "P", path), E_TCP_IDATA_EXECUTION);
  EXPECT_EQ(eAddModule(root.get(), "IDataModThresh", "Module Added", path), E_TCP_OK);
  EXPECT_EQ(path, "Module Application.Module Added");
  // The same string goes in as the path of the node and comes back as its new path, which the
  // deletion below then uses.
  EXPECT_EQ(eChangeDescr(root.get(), path, "Module Renamed", path), E_TCP_OK);
  EXPECT_EQ(path, "Module Application.Module Renamed");
  EXPECT_EQ(eDeleteNode(root.get(), path), E_TCP_OK);
  EXPECT_EQ(root->poGetIDataByPath(path), nullptr);
  // The root itself cannot be deleted, and this is reported as an invalid path.
  EXPECT_EQ(eDeleteNode(root.get(), "Module Application"), E_TCP_IDATA_INVALID_PATH);
}

TEST_F(NodeStructureTest, CopyPlacesBeforeUnlessAfter) {
  // The value 9 shows that the copy takes over the content and is not just a new node of the same
  // class.
  dynamic_cast<IDataBasicInt*>(at("Int"))->setValue(9);
  ASSERT_EQ(eCopyPaste(root.get(), kEval + ".Int", kEval + ".String", "after"), E_TCP_OK);
  IData* copy = at("String")->poGetNext();
  ASSERT_NE(dynamic_cast<IDataBasicInt*>(copy), nullptr);
  EXPECT_EQ(dynamic_cast<IDataBasicInt*>(copy)->value(), 9);
  EXPECT_NE(copy, at("Int"));
  ASSERT_EQ(eCopyPaste(root.get(), kEval + ".Point", kEval + ".Int", "AFTER"), E_TCP_OK);
  EXPECT_NE(root->poGetIDataByPath(kEval + ".Point.X"), nullptr);
  // The target lies inside the node to be moved, so the move would make the module its own
  // descendant.
  EXPECT_EQ(eMove(root.get(), kEval, kEval + ".Int", "after"), E_NODE_NOT_MADE);
  EXPECT_EQ(eCopyPaste(root.get(), kEval + ".None", kEval + ".Int", ""), E_NODE_NOT_MADE);
}

TEST_F(NodeStructureTest, InsertAndAppendPlaceTheNewNode) {
  std::string path;
  EXPECT_EQ(eHandleInsertAppend(root.get(), kEval, "IDataBasicInt", {}, path,
                                E_CMD_PROJECT_APPENDCHILD),
            E_TCP_OK);
  // A node made from a class name alone gets that name as its description, and so as the last part
  // of its path.
  EXPECT_EQ(path, kEval + ".IDataBasicInt");
  // With neither a class name nor serialised bytes there is nothing to make a node from.
  EXPECT_EQ(eHandleInsertAppend(root.get(), kEval, "", {}, path, E_CMD_PROJECT_APPEND),
            E_TCP_WRONG_PARAMETER);
  // The root has no parent in which a sibling could be placed.
  EXPECT_EQ(eHandleInsertAppend(root.get(), "Module Application", "IDataMod", {}, path,
                                E_CMD_PROJECT_INSERT),
            E_NODE_NOT_MADE);
  // This command names no place for a new node, so nothing is made.
  EXPECT_EQ(eHandleInsertAppend(root.get(), kEval, "IDataMod", {}, path, E_CMD_PROJECT_SET_NODE),
            E_NODE_NOT_MADE);
}

TEST_F(NodeStructureTest, ASerialisedNodeIsReadBackAndPlaced) {
  // The node form is what the serializer writes for a module saved alone.
  std::vector<uint8_t> bytes;
  {
    VectorAdapter out(bytes);
    ASSERT_EQ(Transporter::ProjectSerializer().saveModuleToMemory(out, at("Point")), 0);
  }
  IData* evaluation = root->poGetIDataByPath(kEval);
  IData* original = at("Point");
  IData* intNode = at("Int");
  const std::size_t before = evaluation->children().size();
  std::string path;
  // The class name is empty, so the node comes from the bytes.
  ASSERT_EQ(eHandleInsertAppend(root.get(), kEval + ".Int", "", bytes, path, E_CMD_PROJECT_APPEND),
            E_TCP_OK);
  EXPECT_EQ(path, kEval + ".Point");
  ASSERT_EQ(evaluation->children().size(), before + 1);
  // Placed right after the node named, with its subtree.
  const auto& children = evaluation->children();
  // The copy has the same description as the original, so both share one path and a search by path
  // could not tell them apart. The copy is found by its place behind "Int" instead.
  const auto intAt = std::find(children.begin(), children.end(), intNode);
  ASSERT_NE(intAt, children.end());
  IData* copy = *(intAt + 1);
  EXPECT_NE(copy, original);
  EXPECT_EQ(typeid(*copy), typeid(*original));
  EXPECT_EQ(copy->children().size(), original->children().size());

  // Bytes that are no archive must end in an error code, not in a node that is only partly read.
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'r'};
  EXPECT_EQ(eHandleInsertAppend(root.get(), kEval, "", junk, path, E_CMD_PROJECT_APPENDCHILD),
            E_NODE_NOT_MADE);
}


// A chain below the evaluation module down to the deepest level a tree may
// have: nothing is placed where it would go deeper.
TEST_F(NodeStructureTest, NothingIsPlacedBelowTheDeepestLevel) {
  IData* parent = root->poGetIDataByPath(kEval);
  std::string deepest = kEval;
  // Each round hangs one node below the last, named c0, c1 and so on, until the newest one sits on
  // the deepest level. The path in deepest grows along with it.
  for (std::size_t i = 0; TreeDepth::uLevelsTo(*parent) < TreeDepth::kMaxLevels; ++i) {
    auto* node = new IDataBasicInt("c" + std::to_string(i));
    parent->vAppendChild(node);
    parent = node;
    deepest += "." + node->oGetDescription();
  }
  const std::string top = kEval + ".c0";
  const std::string second = top + ".c1";
  std::string path;
  // Always works beside or below the deepest node; only the command decides which.
  const auto add = [&](EnumMsgCmd command) {
    return eHandleInsertAppend(root.get(), deepest, "IDataBasicInt", {}, path, command);
  };
  struct Case {
    const char* what;
    std::function<eTCP_RESULT()> place;
    eTCP_RESULT expected;
  };
  // The rows run in order on one tree, and the accepted ones change it. A sibling stays on the
  // deepest level, but Point brings a child that would lie one below. The chain from c0 ends on
  // the last level, so a copy beside c1 ends one too deep, while a copy beside "Int" fits exactly.
  const Case cases[] = {
      {"a child of the deepest", [&] { return add(E_CMD_PROJECT_APPENDCHILD); }, E_NODE_NOT_MADE},
      {"a sibling of the deepest", [&] { return add(E_CMD_PROJECT_APPEND); }, E_TCP_OK},
      {"a module with a child beside the deepest",
       [&] { return eMove(root.get(), kEval + ".Point", deepest, "after"); }, E_NODE_NOT_MADE},
      {"a copy of the chain one level down", [&] { return eCopyPaste(root.get(), top, second, "after"); },
       E_NODE_NOT_MADE},
      {"a copy of the chain at its own level",
       [&] { return eCopyPaste(root.get(), top, kEval + ".Int", "after"); }, E_TCP_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.place(), c.expected) << c.what;
  // Measured over the whole tree, so a refused row that had left a node too deep would show here.
  EXPECT_EQ(TreeDepth::uLevelsBelow(*root), TreeDepth::kMaxLevels);
}

}  // namespace
