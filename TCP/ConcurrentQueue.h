#pragma once
// A locked double-ended queue. For a socket device it is also the list of live
// connections: the accept thread appends, and the owning endpoint walks the
// elements in place (holding RecursiveMutexLock on mutex()) and erases those
// that ended.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "utils/Mutex.h"

template <typename T>
class ConcurrentQueue {
 public:
  using iterator = typename std::deque<T>::iterator;

  // 0 = no limit.
  explicit ConcurrentQueue(std::size_t capacity = 0) : m_capacity(capacity) {}
  ConcurrentQueue(const ConcurrentQueue&) = delete;
  ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

  // Recursive: the owner may call size() while it walks.
  RecursiveMutex& mutex() const RETURN_CAPABILITY(m_mutex) { return m_mutex; }
  // The same lock, as a standard lock the analysis does not follow.
  std::unique_lock<RecursiveMutex> lock() const {
    return std::unique_lock<RecursiveMutex>(m_mutex);
  }

  std::size_t size() const {
    RecursiveMutexLock guard(m_mutex);
    return m_queue.size();
  }

  // False, and nothing appended, when the capacity is reached. Taken by value:
  // a move-only element (one that owns a descriptor) is moved in.
  bool tryPush(T element) {
    {
      RecursiveMutexLock guard(m_mutex);
      if (m_capacity != 0 && m_queue.size() >= m_capacity) return false;
      m_queue.push_back(std::move(element));
    }
    m_condition.notifyOne();
    return true;
  }

  bool tryPop(T& element) {
    RecursiveMutexLock guard(m_mutex);
    if (m_queue.empty()) return false;
    element = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
  }

  // As tryPop, waiting up to `timeout` for an element.
  bool waitAndPop(T& element, std::chrono::milliseconds timeout) {
    RecursiveMutexLock guard(m_mutex);
    if (!m_condition.waitFor(m_mutex, timeout, [this]() REQUIRES(m_mutex) {
          return !m_queue.empty();
        })) {
      return false;
    }
    element = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
  }

  // Only while holding mutex().
  iterator begin() REQUIRES(m_mutex) { return m_queue.begin(); }
  iterator end() REQUIRES(m_mutex) { return m_queue.end(); }
  iterator erase(iterator it) REQUIRES(m_mutex) { return m_queue.erase(it); }

  // Named by the locks taken under it, in their order (a connection's end stops
  // the status report).
  mutable RecursiveMutex m_mutex;

 private:
  CondVar m_condition;
  std::deque<T> m_queue GUARDED_BY(m_mutex);
  const std::size_t m_capacity;
};
