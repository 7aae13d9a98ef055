#include "visualization/NodesLists.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <typeinfo>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasic.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModRegionPointcloud.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

constexpr size_t kReserve = 250;
// Every list may carry this much whatever the tree; real projects stay far below.
constexpr size_t kBudgetFloor = size_t{4} << 20;
// And per node of the tree, and per byte of its names: enough for every path of
// a wide tree, whose paths are short, while a deep chain is cut off.
constexpr size_t kBudgetPerNode = 128;
constexpr size_t kBudgetPerNameByte = 2;
// What a list entry costs beside its text: two string headers, the table.
constexpr size_t kEntryOverhead = 16;

// Read-only, shown, and not marked hidden or unlinkable.
bool passesCommonTests(const IData* node) {
  const std::string& options = node->oGetOptions();
  if (options.find("NAME:Hide") != std::string::npos) return false;
  if (options.find("NAME:NoLink") != std::string::npos) return false;
  if (node->eGetIoType() != E_IO_TYPE_RESULT) return false;
  return HelpersIData::isGuiVisibilityAvailable(node);
}

template <typename T>
bool is(const IData* node) {
  return dynamic_cast<const T*>(node) != nullptr;
}

// A 64-bit finaliser (splitmix64): every input bit moves about half the output's.
uint64_t mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

bool allowedInOutputList(IData* node) {
  if (node == nullptr || !passesCommonTests(node)) return false;
  return is<IDataBasic>(node) || is<IDataImage>(node) || is<IDataPointcloudXYZI>(node);
}

bool allowedInOverlaysList(IData* node) {
  if (node == nullptr) return false;
  if (const auto* region = dynamic_cast<const IDataModRegionPointcloud*>(node)) {
    return region->record().u64Value != 0;
  }
  if (!passesCommonTests(node)) return false;
  return is<IDataGeo>(node) || isOverlayImageChannel(node);
}

bool isOverlayImageChannel(IData* node) {
  if (!is<IDataImageChannel>(node)) return false;
  const IData* module = HelpersIData::poModuleOf(node);
  return !is<IDataDevCamera>(module) && !is<IDataDevInput>(module);
}

ListedNodes listNodes(IData& root) {
  ListedNodes listed;
  listed.root = &root;
  listed.results.reserve(kReserve);
  listed.overlays.reserve(kReserve);
  HelpersIData::IDataTreeIterator it(&root);
  while (it.peekNode() != nullptr) {
    IData* node = it.nextNode();
    const std::string& name = node->oGetDescription();
    ++listed.nodes;
    listed.nameBytes += name.size();
    listed.shape = mix(listed.shape ^ reinterpret_cast<uintptr_t>(node));
    listed.shape = mix(listed.shape ^ reinterpret_cast<uintptr_t>(node->poGetParent()));
    listed.shape = mix(listed.shape ^ std::hash<std::string_view>()(name));
    // A node of another class may take a freed node's address, name and place;
    // its entry's type differs all the same.
    listed.shape = mix(listed.shape ^ typeid(*node).hash_code());
    if (allowedInOverlaysList(node)) {
      listed.overlays.push_back(node);
    } else if (allowedInOutputList(node)) {
      listed.results.push_back(node);
    }
  }
  return listed;
}

size_t listBudget(const ListedNodes& listed) {
  return kBudgetFloor + kBudgetPerNode * listed.nodes + kBudgetPerNameByte * listed.nameBytes;
}

namespace {

// Depth first, the root first (the order of IDataTreeIterator); `visit` gets each
// node with its path, made from its parent's rather than from the root.
template <typename Visit>
void walkWithPaths(IData& root, Visit visit) {
  struct Step {
    IData* node;
    size_t parentPath;  // the length of the parent's path in `path`
  };
  std::vector<Step> stack{{&root, 0}};
  std::string path;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.node == &root) {
      path = root.oGetPath();
    } else {
      path.resize(step.parentPath);
      path += '.';
      path += step.node->oGetDescription();
    }
    visit(*step.node, path);
    const auto& children = step.node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, path.size()});
  }
}

// One list's entries as they are written, and the bytes they took.
class ListWriter {
 public:
  ListWriter(flatbuffers::FlatBufferBuilder& fbb, const std::vector<const IData*>& members,
             size_t budget)
      : m_fbb(fbb), m_members(members), m_budget(budget) {
    m_entries.reserve(std::min(members.size(), kReserve));
  }

  // Writes the entry when `node` is the next member and the budget takes it.
  void offer(const IData& node, const std::string& path) {
    if (m_next == m_members.size() || m_members[m_next] != &node) return;
    ++m_next;
    const char* type = typeid(node).name();
    const size_t cost = path.size() + std::strlen(type) + kEntryOverhead;
    if (m_full || m_used + cost > m_budget) {
      m_full = true;
      ++m_leftOut;
      return;
    }
    m_used += cost;
    auto typeOffset = m_fbb.CreateString(type);
    auto pathOffset = m_fbb.CreateString(path);
    m_entries.push_back(WebVisualization::Fbs::CreateListEntry(m_fbb, pathOffset, typeOffset));
  }

  template <typename TBuilder>
  size_t finish() {
    auto vector = m_fbb.CreateVector(m_entries);
    TBuilder table(m_fbb);
    table.add_entries(vector);
    m_fbb.Finish(table.Finish());
    return m_leftOut;
  }

 private:
  flatbuffers::FlatBufferBuilder& m_fbb;
  const std::vector<const IData*>& m_members;
  const size_t m_budget;
  std::vector<flatbuffers::Offset<WebVisualization::Fbs::ListEntry>> m_entries;
  size_t m_next = 0;
  size_t m_used = 0;
  size_t m_leftOut = 0;
  bool m_full = false;  // later members are left out too: the list is a prefix
};

}  // namespace

size_t buildListBuffers(IData& root, const ListedNodes& listed, size_t budget,
                        flatbuffers::FlatBufferBuilder& results,
                        flatbuffers::FlatBufferBuilder& overlays) {
  ListWriter resultWriter(results, listed.results, budget);
  ListWriter overlayWriter(overlays, listed.overlays, budget);
  walkWithPaths(root, [&](const IData& node, const std::string& path) {
    overlayWriter.offer(node, path);
    resultWriter.offer(node, path);
  });
  return resultWriter.finish<WebVisualization::Fbs::ResultNodesBuilder>() +
         overlayWriter.finish<WebVisualization::Fbs::OverlayNodesBuilder>();
}

void generateNodesLists(IData& root, std::vector<LocalListEntry>& results,
                        std::vector<LocalListEntry>& overlays) {
  const ListedNodes listed = listNodes(root);
  results.reserve(kReserve);
  overlays.reserve(kReserve);
  size_t nextResult = 0;
  size_t nextOverlay = 0;
  walkWithPaths(root, [&](const IData& node, const std::string& path) {
    if (nextOverlay < listed.overlays.size() && listed.overlays[nextOverlay] == &node) {
      ++nextOverlay;
      overlays.push_back({path, typeid(node).name()});
    } else if (nextResult < listed.results.size() && listed.results[nextResult] == &node) {
      ++nextResult;
      results.push_back({path, typeid(node).name()});
    }
  });
}
