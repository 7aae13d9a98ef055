#include "platform/idata/IData.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include "platform/idata/IDataMod.h"
#include "utils/Mutex.h"

Device::Manager* IData::m_manager = nullptr;
std::atomic<bool> IData::s_bIsOmbrel{false};
std::atomic<bool> IData::s_bConnectToDevice{true};
std::atomic<bool> IData::s_bTeachPlusPlayMode{false};

namespace {

// Live nodes, so that a stale root pointer can be recognised.
Mutex g_liveMutex;
std::unordered_set<const IData*> g_live GUARDED_BY(g_liveMutex);

// Erasing never shrinks the buckets: without this the set would keep, for the
// process's life, 8 bytes per node of the largest tree it ever held.
void vShrinkLive() REQUIRES(g_liveMutex) {
  constexpr std::size_t kMinBuckets = 1024;
  if (g_live.bucket_count() > kMinBuckets && g_live.size() < g_live.bucket_count() / 8) {
    g_live.rehash(0);
  }
}

}  // namespace

IData::IData(const std::string& description, eI_IO_TYPE ioType)
    : m_oDescription(description), m_eIoType(ioType) {
  MutexLock lock(g_liveMutex);
  g_live.insert(this);
}

IData::~IData() {
  {
    MutexLock lock(g_liveMutex);
    g_live.erase(this);
    vShrinkLive();
  }
  vDetach();
  vResetDynamic();
  for (IData* dependent : m_oDependents) dependent->m_poDynamic = nullptr;
  // Leaves first, from the back: each deletion is of a node without children,
  // so no destructor recurses however deep the tree, and a leaf leaves its
  // parent's list from the end.
  IData* node = this;
  while (true) {
    if (!node->m_oChildren.empty()) {
      node = node->m_oChildren.back();
      continue;
    }
    if (node == this) break;
    IData* parent = node->m_poParent;
    delete node;
    node = parent;
  }
}

bool IData::bValidate(const IData* node) {
  if (node == nullptr) return false;
  MutexLock lock(g_liveMutex);
  return g_live.count(node) != 0;
}

IData* IData::poGetNext() const {
  if (m_poParent == nullptr) return nullptr;
  const std::vector<IData*>& siblings = m_poParent->m_oChildren;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end() || ++it == siblings.end()) return nullptr;
  return *it;
}

IData* IData::poGetChildNamed(const std::string& description) const {
  for (IData* child : m_oChildren) {
    if (child->oGetDescription() == description) return child;
  }
  return nullptr;
}

IData* IData::poGetRoot() {
  IData* node = this;
  while (node->m_poParent != nullptr) node = node->m_poParent;
  return node;
}

IDataMod* IData::poGetModule() {
  for (IData* node = this; node != nullptr; node = node->m_poParent) {
    if (IDataMod* module = dynamic_cast<IDataMod*>(node)) return module;
  }
  return nullptr;
}

// A node is once in its parent's list. The search starts at the end, where
// a tree being destroyed takes its children from.
void IData::vDetach() {
  if (m_poParent == nullptr) return;
  std::vector<IData*>& siblings = m_poParent->m_oChildren;
  auto it = std::find(siblings.rbegin(), siblings.rend(), this);
  if (it != siblings.rend()) siblings.erase(std::next(it).base());
  m_poParent = nullptr;
}

bool IData::bSetChildOrder(std::vector<IData*> order) {
  if (order.size() != m_oChildren.size()) return false;
  for (const IData* child : order) {
    if (child == nullptr || child->m_poParent != this) return false;
  }
  std::vector<const IData*> sorted(order.begin(), order.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
  m_oChildren = std::move(order);
  return true;
}

void IData::vAdopt(IData* node, std::vector<IData*>::iterator at) {
  node->vDetach();
  node->m_poParent = this;
  m_oChildren.insert(at, node);
}

bool IData::bIsSelfOrAncestorOf(const IData* node) const {
  for (; node != nullptr; node = node->m_poParent) {
    if (node == this) return true;
  }
  return false;
}

// A node is never moved into its own subtree. It leaves its place first: a
// child of this node moves to the end.
void IData::vAppendChild(IData* node) {
  // A node without children is no one's ancestor: deep trees skip the walk up.
  if (node == nullptr || node == this) return;
  if (!node->m_oChildren.empty() && node->bIsSelfOrAncestorOf(this)) return;
  node->vDetach();
  vAdopt(node, m_oChildren.end());
}

void IData::vAppend(IData* node) { vInsert(node, false); }

void IData::vInsert(IData* node, bool before) {
  if (node == nullptr || m_poParent == nullptr || node->bIsSelfOrAncestorOf(this)) return;
  IData* parent = m_poParent;
  node->vDetach();
  std::vector<IData*>& siblings = parent->m_oChildren;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (!before) ++it;
  parent->vAdopt(node, it);
}

// Built once from the root down: prepending would copy the path at each level.
std::string IData::oGetPath() const {
  std::vector<const IData*> line;
  std::size_t size = 0;
  for (const IData* node = this; node != nullptr; node = node->m_poParent) {
    line.push_back(node);
    size += node->m_oDescription.size() + 1;
  }
  std::string path;
  path.reserve(size);
  for (auto it = line.rbegin(); it != line.rend(); ++it) {
    if (!path.empty() || it != line.rbegin()) path += '.';
    path += (*it)->m_oDescription;
  }
  return path;
}

namespace {

// Matches the path from `from` on against the descriptions below `node`;
// descriptions may hold dots, so a match may have to be taken back. Its own
// stack, and the rest of the path is not copied: a deep path would cost the
// square of its length.
IData* findBelow(IData* top, const std::string& path, std::size_t from) {
  struct Step {
    IData* node;
    std::size_t from;  // where the path goes on below node
    std::size_t next;  // the child to try next
  };
  std::vector<Step> steps{{top, from, 0}};
  while (!steps.empty()) {
    Step& step = steps.back();
    const std::vector<IData*>& children = step.node->children();
    if (step.from >= path.size() || step.next == children.size()) {
      steps.pop_back();
      continue;
    }
    IData* child = children[step.next++];
    const std::string& name = child->oGetDescription();
    if (path.compare(step.from, name.size(), name) != 0) continue;
    const std::size_t end = step.from + name.size();
    if (end == path.size()) return child;
    if (path[end] == '.') steps.push_back({child, end + 1, 0});
  }
  return nullptr;
}

}  // namespace

IData* IData::poGetIDataByPath(const std::string& path) {
  IData* root = poGetRoot();
  const std::string& name = root->m_oDescription;
  if (path.compare(0, name.size(), name) != 0) return nullptr;
  if (path.size() == name.size()) return root;
  if (path[name.size()] != '.') return nullptr;
  return findBelow(root, path, name.size() + 1);
}

IData* IData::oGetDynamic(bool) { return m_poDynamic != nullptr ? m_poDynamic : this; }

const IData* IData::oGetDynamic(bool) const {
  return m_poDynamic != nullptr ? m_poDynamic : this;
}

void IData::vSetDynamic(IData* source) {
  if (source == this) return;
  vResetDynamic();
  if (source == nullptr) return;
  m_poDynamic = source;
  source->m_oDependents.push_back(this);
}

// The dependents' order means nothing: the last takes the place of the one
// that goes, and a tree destroyed from its end finds its links there.
void IData::vResetDynamic() {
  if (m_poDynamic == nullptr) return;
  std::vector<IData*>& list = m_poDynamic->m_oDependents;
  auto it = std::find(list.rbegin(), list.rend(), this);
  if (it != list.rend()) {
    *it = list.back();
    list.pop_back();
  }
  m_poDynamic = nullptr;
}

// The walks below recurse once a level: their frames hold no more than an
// index, so that the deepest tree fits a small thread stack in every build.
void IData::vRun(int mode) {
  m_bProcessed = true;
  // A result reset by a load is available again once it has run.
  if (m_eIoType == E_IO_TYPE_RESULT && m_s32State == kStateNotAvailable) m_s32State = kStateOk;
  for (std::size_t i = 0; i < m_oChildren.size() && !bAbortRequested(); ++i) m_oChildren[i]->vRun(mode);
}

void IData::vPostRun(int mode) {
  for (std::size_t i = 0; i < m_oChildren.size(); ++i) m_oChildren[i]->vPostRun(mode);
  m_bAbort.store(false);
}

void IData::vChanged(int mode) {
  m_bProcessed = false;
  for (std::size_t i = 0; i < m_oChildren.size(); ++i) m_oChildren[i]->vChanged(mode);
}

void IData::vAbort(int) { m_bAbort.store(true); }

void IData::vAfterDelete(int mode) { vChanged(mode); }

bool IData::bCheckNodesProcessedLevelDeep() const {
  if (!m_bProcessed) return false;
  for (const IData* child : m_oChildren) {
    if (!child->m_bProcessed) return false;
  }
  return true;
}
