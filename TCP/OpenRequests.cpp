/*
 * Keeps m_uLeft equal to the number of open records marked as left, so the busy test needs no
 * search.
 */
#include "TCP/OpenRequests.h"

void OpenRequests::vOpened(uint32_t connection) { m_oOpen.emplace(connection, false); }

bool OpenRequests::bAnswered(uint32_t connection) {
  auto it = m_oOpen.find(connection);
  if (it == m_oOpen.end()) return false;
  if (it->second) --m_uLeft;
  m_oOpen.erase(it);
  return true;
}

void OpenRequests::vLeft(uint32_t connection) {
  auto it = m_oOpen.find(connection);
  // Leaving twice counts once.
  if (it == m_oOpen.end() || it->second) return;
  it->second = true;
  ++m_uLeft;
}
