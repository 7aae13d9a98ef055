#pragma once
// The result and overlay node lists: which nodes of the data tree the browser may
// show as results (values, images, point clouds) and draw as overlays (geometry,
// image channels, region point clouds). Run inside the evaluation half's tick,
// with the tree held.

#include <string>
#include <vector>

#include "visualization_generated.h"

class IData;

struct LocalListEntry {
  std::string path;
  std::string type;  // the most-derived class's run-time name: "13IDataGeoPoint"
  bool operator==(const LocalListEntry& o) const { return path == o.path && type == o.type; }
};

// Fills both lists (passed empty) in one walk; an overlay is never also a result.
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
