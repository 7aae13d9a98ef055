/*
 * Checks the lists of result and overlay nodes drawn from a data tree, and the size-limited
 * buffers built from them. The fixture builds one tree. The tests walk it with listNodes, which
 * yields the nodes themselves, and with generateNodesLists, which yields path and type strings,
 * and hold the two against each other entry by entry. One test then cuts the buffers with byte
 * budgets, and another changes one node at a time to see which changes sameLists notices.
 */
#include "visualization/NodesLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"

namespace {

namespace fbs = WebVisualization::Fbs;

IDataBasicInt* result(const std::string& name) { return new IDataBasicInt(name, E_IO_TYPE_RESULT, 0); }

// A chain of results 40 deep (each with a point beside the next link), a wide
// module, and a module without a name in between.
class NodesListsTest : public testing::Test {
 protected:
  void SetUp() override {
    IData* link = &root;
    for (int i = 0; i < 40; ++i) {
      IData* next = result("c" + std::to_string(i));
      link->vAppendChild(next);
      // Links 0, 10, 20 and 30 get a point, which makes the four overlays the first test counts.
      if (i % 10 == 0) next->vAppendChild(new IDataGeoPoint("p" + std::to_string(i), E_IO_TYPE_RESULT));
      link = next;
    }
    auto* wide = new IDataMod("Wide");
    for (int i = 0; i < 300; ++i) wide->vAppendChild(result("w" + std::to_string(i)));
    root.vAppendChild(wide);
    // Appended last, so that what hangs below this module ends the result list; the path test
    // reads "below" from the back.
    unnamed = new IDataMod("");
    unnamed->vAppendChild(result("below"));
    root.vAppendChild(unnamed);
  }

  // Every listed node's own path and type, in walk order.
  static void expectOwnPaths(const std::vector<LocalListEntry>& list, const std::vector<const IData*>& nodes) {
    // ASSERT leaves only this helper, but that is enough to keep the loop from indexing past the
    // end of nodes when the sizes differ.
    ASSERT_EQ(list.size(), nodes.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].path, nodes[i]->oGetPath());
      // The dereference asks for the class of the actual object, not IData. The text of such a
      // name is implementation-defined, so it is computed here and not written out.
      EXPECT_EQ(list[i].type, typeid(*nodes[i]).name());
    }
  }

  IDataModApplication root;
  IDataMod* unnamed = nullptr;
};

TEST_F(NodesListsTest, EveryEntryCarriesTheNodesOwnPath) {
  std::vector<LocalListEntry> results, overlays;
  generateNodesLists(root, results, overlays);
  const ListedNodes listed = listNodes(root);
  EXPECT_EQ(listed.overlays.size(), 4u);
  // 40 links, 300 nodes below "Wide" and one below the unnamed module make 341.
  EXPECT_GE(listed.results.size(), 341u);
  expectOwnPaths(results, listed.results);
  expectOwnPaths(overlays, listed.overlays);
  // An empty name still takes its place in the path, hence the two dots in a row.
  EXPECT_EQ(results.back().path, "Module Application..below");

  // A walk started below the top still gives paths from the top.
  results.clear();
  overlays.clear();
  IData* deep = root.poGetIDataByPath("Module Application.c0.c1.c2");
  ASSERT_NE(deep, nullptr);
  generateNodesLists(*deep, results, overlays);
  ASSERT_FALSE(results.empty());
  // The node the walk starts from is itself the first entry.
  EXPECT_EQ(results.front().path, "Module Application.c0.c1.c2");
  expectOwnPaths(results, listNodes(*deep).results);
}

// Verifies the buffer before following offsets in it, then copies the paths out in stored order,
// so the result does not depend on fbb afterwards.
std::vector<std::string> pathsIn(const flatbuffers::FlatBufferBuilder& fbb) {
  flatbuffers::Verifier verifier(fbb.GetBufferPointer(), fbb.GetSize());
  EXPECT_TRUE(verifier.VerifyBuffer<fbs::ResultNodes>(nullptr));
  std::vector<std::string> paths;
  for (const auto* e : *flatbuffers::GetRoot<fbs::ResultNodes>(fbb.GetBufferPointer())->entries()) {
    paths.push_back(e->path()->str());
  }
  return paths;
}

TEST_F(NodesListsTest, ABudgetKeepsAPrefixOfEachList) {
  std::vector<LocalListEntry> all, overlays;
  generateNodesLists(root, all, overlays);
  const ListedNodes listed = listNodes(root);
  // What the first k result entries cost (path, type and 16 bytes each).
  auto cost = [&](size_t k) {
    size_t bytes = 0;
    for (size_t i = 0; i < k; ++i) bytes += all[i].path.size() + all[i].type.size() + 16;
    return bytes;
  };
  // An entry is kept whole or not at all: one byte less than cost(1) keeps none, and one byte more
  // than cost(7) still keeps seven, because the eighth needs at least 16.
  const struct {
    size_t budget;
    size_t kept;
  } cases[] = {{0, 0}, {cost(1) - 1, 0}, {cost(1), 1}, {cost(7), 7}, {cost(7) + 1, 7},
               {cost(all.size()), all.size()}, {listBudget(listed), all.size()}};
  for (const auto& c : cases) {
    flatbuffers::FlatBufferBuilder results, overlaysFbb;
    const size_t leftOut = buildListBuffers(root, listed, c.budget, results, overlaysFbb);
    const std::vector<std::string> paths = pathsIn(results);
    ASSERT_EQ(paths.size(), c.kept) << c.budget;
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], all[i].path);
    const size_t overlaysKept = flatbuffers::GetRoot<fbs::OverlayNodes>(overlaysFbb.GetBufferPointer())
                                    ->entries()->size();
    // The return value counts the entries dropped from both lists together. The number of overlays
    // that fit is read back from the buffer, so only the sum has to agree.
    EXPECT_EQ(leftOut, all.size() - c.kept + overlays.size() - overlaysKept) << c.budget;
  }
}

// One result node in storage of its own, so that a node of another class can
// take its address as well as its name and place.
class NodeSlot {
 public:
  ~NodeSlot() { clear(); }
  // Destroys the current node first, then builds the new one at the same address. T must fit the
  // size and alignment of m_bytes, which is sized for the int and double nodes.
  template <typename T>
  void fill(IData& parent, const std::string& name) {
    clear();
    m_node = new (m_bytes) T(name, E_IO_TYPE_RESULT);
    parent.vAppendChild(m_node);
  }
  void clear() {
    // The storage belongs to this object, so the node is destroyed by an explicit call and not
    // with delete.
    if (m_node != nullptr) m_node->~IData();  // leaves its tree as well
    m_node = nullptr;
  }

 private:
  alignas(std::max_align_t) unsigned char m_bytes[std::max(sizeof(IDataBasicInt), sizeof(IDataBasicDouble))];
  IData* m_node = nullptr;
};

TEST_F(NodesListsTest, TheListsDifferWhenAPathOrAMemberDoes) {
  NodeSlot slot;  // the last node below the unnamed module
  slot.fill<IDataBasicInt>(*unnamed, "slot");
  const ListedNodes before = listNodes(root);
  IData* link = root.poGetIDataByPath("Module Application.c0.c1");
  ASSERT_NE(link, nullptr);
  // The cast holds because SetUp made every link of the chain with result(), as an IDataBasicInt.
  auto* value = static_cast<IDataBasicInt*>(link);
  struct Change {
    const char* what;
    std::function<void()> apply, undo;
    bool differs;
  };
  const std::vector<Change> changes = {
      {"a value", [&] { value->setValue(5); }, [&] { value->setValue(0); }, false},
      {"an inner name", [&] { link->oSetDescription("renamed"); }, [&] { link->oSetDescription("c1"); }, true},
      {"a name without a member below", [&] { unnamed->oSetDescription("x"); },
       [&] { unnamed->oSetDescription(""); }, true},
      {"an access mode", [&] { link->vSetIoType(E_IO_TYPE_LINKABLE_INPUT); },
       [&] { link->vSetIoType(E_IO_TYPE_RESULT); }, true},
      {"an option", [&] { link->vSetOptions("NAME:Hide"); }, [&] { link->vSetOptions(""); }, true},
      {"a class", [&] { slot.fill<IDataBasicDouble>(*unnamed, "slot"); },
       [&] { slot.fill<IDataBasicInt>(*unnamed, "slot"); }, true},
  };
  // Each undo must bring back the starting state, since the next row is compared with the same
  // snapshot. In the class row the new node has the old one's storage, name and position, so its
  // type alone must make the difference.
  for (const Change& c : changes) {
    c.apply();
    EXPECT_EQ(!listNodes(root).sameLists(before), c.differs) << c.what;
    c.undo();
    EXPECT_TRUE(listNodes(root).sameLists(before)) << c.what;
  }
  IDataModApplication other;
  EXPECT_FALSE(listNodes(other).sameLists(before));
}

}  // namespace
