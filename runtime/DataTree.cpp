/*
 * Passes ownership of the tree's root in and out, counting each exchange as a change.
 */
#include "runtime/DataTree.h"

#include "platform/idata/IData.h"

DataTree g_oDataTree;

std::unique_ptr<IData> DataTree::exchange(std::unique_ptr<IData> root) {
  std::unique_ptr<IData> old(m_poRoot);
  m_poRoot = root.release();
  ++m_u64Changes;
  return old;
}
