#pragma once
// A locked double-ended queue. For a socket device it is also the list of live
// connections: the accept thread appends, and the owning endpoint walks the
// elements in place (holding lock()) and erases those that ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

template <typename T>
class ConcurrentQueue {
 public:
  using iterator = typename std::deque<T>::iterator;

  // 0 = no limit.
  explicit ConcurrentQueue(std::size_t capacity = 0) : m_capacity(capacity) {}
  ConcurrentQueue(const ConcurrentQueue&) = delete;
  ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

  // Recursive: the owner may call size() while it walks.
  std::unique_lock<std::recursive_mutex> lock() const {
    return std::unique_lock<std::recursive_mutex>(m_mutex);
  }

  std::size_t size() const {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_queue.size();
  }

  // False, and nothing appended, when the capacity is reached. Taken by value:
  // a move-only element (one that owns a descriptor) is moved in.
  bool tryPush(T element) {
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      if (m_capacity != 0 && m_queue.size() >= m_capacity) return false;
      m_queue.push_back(std::move(element));
    }
    m_condition.notify_one();
    return true;
  }

  bool tryPop(T& element) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_queue.empty()) return false;
    element = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
  }

  // As tryPop, waiting up to `timeout` for an element.
  bool waitAndPop(T& element, std::chrono::milliseconds timeout) {
    std::unique_lock<std::recursive_mutex> guard(m_mutex);
    if (!m_condition.wait_for(guard, timeout, [this] { return !m_queue.empty(); })) return false;
    element = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
  }

  // Only while holding lock().
  iterator begin() { return m_queue.begin(); }
  iterator end() { return m_queue.end(); }
  iterator erase(iterator it) { return m_queue.erase(it); }

 private:
  mutable std::recursive_mutex m_mutex;
  std::condition_variable_any m_condition;
  std::deque<T> m_queue;  // guarded by m_mutex
  const std::size_t m_capacity;
};
