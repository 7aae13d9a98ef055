#pragma once
// The result and overlay node lists: which nodes of the data tree the browser may
// show as results (values, images, point clouds) and draw as overlays (geometry,
// image channels, region point clouds). Run inside the evaluation half's tick,
// with the tree held.
//
// A path is as long as the node is deep, so a deep chain's paths together grow
// with the square of its depth. The lists are therefore built in two walks: the
// first finds the listed nodes (no path text), the second writes their paths,
// each from its parent's, into the list buffers, each list up to a byte budget
// that follows the tree's own size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "visualization_generated.h"

class IData;

struct LocalListEntry {
  std::string path;
  std::string type;  // the most-derived class's run-time name: "13IDataGeoPoint"
  bool operator==(const LocalListEntry& o) const { return path == o.path && type == o.type; }
};

// The nodes of both lists in walk order, and the size of the tree they came from.
struct ListedNodes {
  const IData* root = nullptr;
  std::vector<const IData*> results;
  std::vector<const IData*> overlays;
  std::size_t nodes = 0;      // every node of the tree
  std::size_t nameBytes = 0;  // the descriptions of every node together
  // A digest of every node's place, description and class in walk order: it
  // changes when a node is renamed, moved or replaced, and so a path or a type.
  std::uint64_t shape = 0;
  // The lists sent for one still describe the other.
  bool sameLists(const ListedNodes& o) const {
    return root == o.root && shape == o.shape && results == o.results && overlays == o.overlays;
  }
};

// The first walk: membership only.
ListedNodes listNodes(IData& root);

// Bytes of path and type text one list carries at most for a tree like `listed`:
// a fixed floor plus a share per node and per byte of its names. Entries past it,
// in walk order, are left out.
std::size_t listBudget(const ListedNodes& listed);

// The second walk: finishes a ResultNodes buffer in `results` and an OverlayNodes
// buffer in `overlays` from the members of `listed`, each within `budget`.
// Returns how many entries were left out for the budget.
std::size_t buildListBuffers(IData& root, const ListedNodes& listed, std::size_t budget,
                             flatbuffers::FlatBufferBuilder& results,
                             flatbuffers::FlatBufferBuilder& overlays);

// Fills both lists (passed empty) without a budget; an overlay is never also a result.
void generateNodesLists(IData& root, std::vector<LocalListEntry>& results,
                        std::vector<LocalListEntry>& overlays);
bool allowedInOutputList(IData* node);
bool allowedInOverlaysList(IData* node);
bool isOverlayImageChannel(IData* node);

// Builds and finishes one list buffer (ResultNodes or OverlayNodes).
template <typename TBuilder, typename TTable>
void generateListData(flatbuffers::FlatBufferBuilder& fbb, const std::vector<LocalListEntry>& list) {
  std::vector<flatbuffers::Offset<WebVisualization::Fbs::ListEntry>> entries;
  entries.reserve(list.size());
  for (const LocalListEntry& e : list) {
    auto type = fbb.CreateString(e.type);
    auto path = fbb.CreateString(e.path);
    entries.push_back(WebVisualization::Fbs::CreateListEntry(fbb, path, type));
  }
  auto vector = fbb.CreateVector(entries);
  TBuilder table(fbb);
  table.add_entries(vector);
  fbb.Finish(table.Finish());
}
