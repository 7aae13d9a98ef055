#pragma once
// A double buffer for large payloads: the writer fills the back without holding
// up readers, then front and back trade storage in constant time. Readers copy
// the front; they wait only while the trade runs.

#include <utility>

#include "utils/Mutex.h"

template <typename T>
class DBuffer {
 public:
  DBuffer() = default;
  DBuffer(const DBuffer&) = delete;
  DBuffer& operator=(const DBuffer&) = delete;

  // A copy of the last complete value written.
  T read() const {
    RecursiveMutexLock read(m_oReadMutex);
    return m_oFront;
  }

  // Afterwards the front holds `value`; the previous front is let go outside the
  // read lock, so that a large payload is held once, not twice. The write mutex is
  // held across fill and trade so that two writers cannot trade each other's
  // half-made back.
  void write(T value) {
    RecursiveMutexLock write(m_oWriteMutex);
    m_oBack = std::move(value);
    {
      RecursiveMutexLock read(m_oReadMutex);
      using std::swap;
      swap(m_oFront, m_oBack);
    }
    m_oBack = T();
  }

  // Both buffers become empty.
  void clear() {
    RecursiveMutexLock write(m_oWriteMutex);
    RecursiveMutexLock read(m_oReadMutex);
    m_oFront = T();
    m_oBack = T();
  }

 private:
  RecursiveMutex m_oWriteMutex;
  mutable RecursiveMutex m_oReadMutex ACQUIRED_AFTER(m_oWriteMutex);
  T m_oFront GUARDED_BY(m_oReadMutex);
  T m_oBack GUARDED_BY(m_oWriteMutex);
};
