// The chunk mappings of the input device.

#include "platform/idata/IDataDevInput.h"

bool IDataDevInput::bAddChunkMapping(const IData& node, Backup::State state) {
  // The trailing dot keeps out nodes whose path merely starts alike: for a device at "A.B",
  // "A.B.C" is kept as "C" while "A.BC.D" is refused.
  const std::string own = oGetPath() + ".";
  const std::string path = node.oGetPath();
  if (path.size() <= own.size() || path.compare(0, own.size(), own) != 0) return false;
  m_oChunkMappings.push_back({path.substr(own.size()), state});
  return true;
}

std::vector<ChunkMapping> IDataDevInput::getChunkMappings() {
  std::vector<ChunkMapping> mappings;
  const std::string own = oGetPath() + ".";
  for (const MappedPath& mapped : m_oChunkMappings) {
    // A path that finds no node is skipped but stays stored.
    if (IData* node = poGetIDataByPath(own + mapped.below)) mappings.push_back({node, mapped.state});
  }
  return mappings;
}
