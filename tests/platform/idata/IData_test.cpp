/*
 * Checks the tree itself: paths, order of siblings, moving, links between nodes, destruction, the
 * processed state of a run, and behaviour at great size and depth. A parent owns its children, so
 * the tests hold the root in a unique_ptr and use raw pointers for the rest. Those pointers end
 * with their node, and bValidate tells whether an address still belongs to a living one. The last
 * two tests put limits on leftover memory and on stack use.
 */
#include "platform/idata/IData.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataMod.h"

namespace {

// root
//   Module A
//     Processing Time
//     Value.x        (a description with a dot)
//   Module B
//     Processing Time
struct Tree {
  // Appending hands each node over to its parent, so destroying the root frees the rest. The plain
  // pointers are for access and dangle once a test deletes their node.
  Tree() : root(new IData("Root")) {
    a = new IDataMod("Module A");
    b = new IDataMod("Module B");
    value = new IDataBasicInt("Value.x");
    root->vAppendChild(a);
    root->vAppendChild(b);
    a->vAppendChild(value);
  }
  std::unique_ptr<IData> root;
  IDataMod* a;
  IDataMod* b;
  IDataBasicInt* value;
};

TEST(IData, PathsAreDescriptionsFromTheRootAndResolveBack) {
  Tree t;
  EXPECT_EQ(t.value->oGetPath(), "Root.Module A.Value.x");
  for (IData* node : {t.root.get(), static_cast<IData*>(t.a), static_cast<IData*>(t.value)}) {
    // The lookup starts at Module B on purpose: a path counts from the root, whichever node is
    // asked.
    EXPECT_EQ(t.b->poGetIDataByPath(node->oGetPath()), node) << node->oGetPath();
  }
  // A description must match as a whole: \"Root.Module\" is just a prefix of one, and
  // \"Root.Module A.Value\" stops at the dot inside \"Value.x\". A trailing dot finds nothing
  // either.
  for (const char* missing : {"", "Root.", "Root.Module A.", "Root.Module", "Other.Module A", "Root.Module A.Value"}) {
    EXPECT_EQ(t.root->poGetIDataByPath(missing), nullptr) << missing;
  }
  t.a->oSetDescription("Renamed");
  EXPECT_EQ(t.value->oGetPath(), "Root.Renamed.Value.x");
}

TEST(IData, SiblingsAndInsertion) {
  Tree t;
  EXPECT_EQ(t.root->poGetChild(), t.a);
  EXPECT_EQ(t.a->poGetNext(), t.b);
  EXPECT_EQ(t.b->poGetNext(), nullptr);

  auto* before = new IDataBasicInt("Before");
  auto* after = new IDataBasicInt("After");
  // The flag chooses the side: true puts the node before Module B, false after it.
  t.b->vInsert(before, true);
  t.b->vInsert(after, false);
  std::vector<std::string> names;
  for (IData* n = t.root->poGetChild(); n != nullptr; n = n->poGetNext()) {
    names.push_back(n->oGetDescription());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Module A", "Before", "Module B", "After"}));
  // Appended again, a child moves to the end of its own parent.
  t.root->vAppendChild(t.a);
  names.clear();
  for (IData* n : t.root->children()) names.push_back(n->oGetDescription());
  EXPECT_EQ(names, (std::vector<std::string>{"Before", "Module B", "After", "Module A"}));
  EXPECT_EQ(t.a->poGetParent(), t.root.get());
  EXPECT_EQ(t.value->poGetModule(), t.a);
  // The root is a plain IData with no module above it, so there is none to return.
  EXPECT_EQ(t.root->poGetModule(), nullptr);
}

TEST(IData, NeverMovesANodeIntoItsOwnSubtree) {
  Tree t;
  // Each of these three calls would close a loop of parents. They are ignored, and the tree stays
  // as it was.
  t.value->vAppendChild(t.a);
  t.a->vAppendChild(t.a);
  t.value->vInsert(t.a, true);
  EXPECT_EQ(t.a->poGetParent(), t.root.get());
  EXPECT_EQ(t.value->poGetParent(), t.a);
}

TEST(IData, DestroyingANodeRemovesItsSubtreeAndLinksToIt) {
  Tree t;
  auto* linked = new IDataBasicInt("Linked");
  t.b->vAppendChild(linked);
  linked->vSetDynamic(t.value);
  EXPECT_EQ(linked->oGetDynamic(false), t.value);
  EXPECT_TRUE(IData::bValidate(t.value));

  IData* value = t.value;
  delete t.a;
  // The address dangles by now, so the answer cannot come from reading the node.
  EXPECT_FALSE(IData::bValidate(value));
  EXPECT_FALSE(linked->bIsDynamic());
  // With its source gone the node is no longer linked, and passing true returns the node itself.
  EXPECT_EQ(linked->oGetDynamic(true), linked);
  EXPECT_EQ(t.root->poGetChild(), t.b);
}

TEST(IData, ALinkedNodeGoesBeforeItsSource) {
  Tree t;
  auto* linked = new IDataBasicInt("Linked");
  t.b->vAppendChild(linked);
  linked->vSetDynamic(t.value);
  // The opposite order to the test above: the source outlives the node linked to it and must still
  // accept a new link afterwards.
  delete linked;
  EXPECT_TRUE(IData::bValidate(t.value));
  auto* other = new IDataBasicInt("Other");
  t.b->vAppendChild(other);
  other->vSetDynamic(t.value);
  EXPECT_EQ(other->oGetDynamic(false), t.value);
}

TEST(IData, CreatesKnownClassesByName) {
  std::unique_ptr<IData> node(IData::poCreateIData("IDataBasicInt"));
  ASSERT_NE(dynamic_cast<IDataBasicInt*>(node.get()), nullptr);
  // A node made by class name takes that name as its first description.
  EXPECT_EQ(node->oGetDescription(), "IDataBasicInt");
  std::unique_ptr<IData> module(IData::poCreateIData("IDataMod"));
  EXPECT_NE(dynamic_cast<IDataMod*>(module.get()), nullptr);
  EXPECT_EQ(IData::poCreateIData("IDataNoSuchClass"), nullptr);
  EXPECT_FALSE(IData::bValidate(nullptr));
}

TEST(IData, ProcessedUntilChanged) {
  Tree t;
  EXPECT_FALSE(t.root->bCheckNodesProcessedLevelDeep());
  t.root->vRun(IData::kRunModeNormal);
  t.root->vPostRun(IData::kRunModeNormal);
  EXPECT_TRUE(t.root->bCheckNodesProcessedLevelDeep());
  t.root->vChanged(IData::kRunModeNormal);
  EXPECT_FALSE(t.root->bCheckNodesProcessedLevelDeep());
}

TEST(IData, AbortStopsTheRunningRunOnly) {
  Tree t;
  // An abort requested before the run still applies to it. It lasts until vPostRun, after which
  // the second run reaches the children.
  t.root->vAbort(IData::kRunModeNormal);
  t.root->vRun(IData::kRunModeNormal);
  EXPECT_FALSE(t.root->bCheckNodesProcessedLevelDeep());  // children skipped
  t.root->vPostRun(IData::kRunModeNormal);
  t.root->vRun(IData::kRunModeNormal);
  EXPECT_TRUE(t.root->bCheckNodesProcessedLevelDeep());
}

// Bytes the allocator has handed out, in its arenas and mapped on their own.
std::ptrdiff_t heapInUse() {
  // Large blocks are mapped outside the arenas and counted separately, so both figures are needed.
  struct mallinfo2 info = ::mallinfo2();
  return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
}

TEST(IData, ADestroyedTreeLeavesNoHeapBehind) {
  // A large, a small and again a large tree, each measured against the same start, so leftovers
  // that add up from round to round would also show.
  const std::size_t nodeCounts[] = {300000, 50000, 300000};
  const std::ptrdiff_t start = heapInUse();
  for (std::size_t count : nodeCounts) {
    {
      std::unique_ptr<IData> root(new IData("Root"));
      for (std::size_t i = 0; i < count; ++i) root->vAppendChild(new IDataBasicInt("n"));
    }
    // The bound is fixed, not per node: 262,144 bytes for 300,000 nodes is less than one byte
    // each, so even a tiny leak per node fails.
    EXPECT_LT(heapInUse() - start, 256 << 10) << count << " nodes";
  }
}

// A tree built in code is held to no depth: the walks that keep their own
// stack take a chain of 100,000 on a 512 KiB thread stack. Paths through
// descriptions with dots are taken back where they lead nowhere.
TEST(IData, ADeepChainIsCopiedSearchedAndDestroyedOnASmallStack) {
  // 512 KiB divided by 100,000 levels leaves about five bytes per level, far too little for a
  // recursive call at each one.
  constexpr std::size_t kLevels = 100000;
  struct {
    bool found = false, notFound = false, copied = false, destroyed = false;
  } seen;
  std::function<void()> work = [&] {
    std::unique_ptr<IData> root = std::make_unique<IDataBasicInt>("Root");
    IData* parent = root.get();
    std::string path = "Root";
    for (std::size_t i = 0; i < kLevels; ++i) {
      // "a" beside "a.b" at every level: a match may have to be taken back.
      parent->vAppendChild(new IDataBasicInt("a"));
      auto* next = new IDataBasicInt("a.b");
      parent->vAppendChild(next);
      parent = next;
      path += ".a.b";
    }
    seen.found = root->poGetIDataByPath(path) == parent;
    // The mismatch comes at the very end, so the search must give up the alternatives at the
    // levels above before it can answer null.
    seen.notFound = root->poGetIDataByPath(path + ".a.c") == nullptr;
    std::unique_ptr<IData> copy(root->poCopy());
    std::size_t levels = 0;
    // Follows the last child, because \"a\" was appended first and is a leaf. Counting the root
    // gives kLevels + 1.
    for (IData* n = copy.get(); n != nullptr; n = n->children().empty() ? nullptr : n->children().back()) ++levels;
    seen.copied = levels == kLevels + 1 && copy->children().front()->oGetDescription() == "a";
    copy.reset();
    // Both trees are destroyed inside the thread, so destruction is held to the small stack as
    // well.
    root.reset();
    seen.destroyed = !IData::bValidate(parent);
  };
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  };
  // The thread uses work, seen and the other locals by reference, so the join below must come
  // before they go out of scope. The results are checked after it, on the test's own thread.
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  EXPECT_TRUE(seen.found);
  EXPECT_TRUE(seen.notFound);
  EXPECT_TRUE(seen.copied);
  EXPECT_TRUE(seen.destroyed);
}

}  // namespace
