#pragma once
// A chunk setting of an input device: the node that holds the setting's value
// and how the device lets it be accessed.

class IData;

namespace Backup {

class State {
 public:
  // 0: not accessible (such a mapping is skipped), 1: read only, 2: read and write.
  explicit State(int accessMode = 0) : m_s32AccessMode(accessMode) {}
  int getAccessMode() const { return m_s32AccessMode; }

 private:
  int m_s32AccessMode;
};

}  // namespace Backup

struct ChunkMapping {
  IData* node;  // the value node, in the device's subtree
  Backup::State state;
};
