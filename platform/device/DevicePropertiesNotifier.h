#pragma once
// An ordered list of observers that a subject notifies. Not thread-safe: the
// observers run on the notifying thread, in the order they were added.

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/function.hpp>

namespace jutils {

template <typename T>
class TNotifier {
 public:
  using Observer = boost::function<void(T&)>;

  virtual ~TNotifier() = default;

  void addObserver(Observer observer) { m_oObservers.push_back(std::move(observer)); }

  // An empty observer throws boost::bad_function_call; the later ones are not called.
  void notify(T& subject) {
    // By index: an observer may add observers.
    for (std::size_t i = 0; i < m_oObservers.size(); ++i) m_oObservers[i](subject);
  }

 private:
  std::vector<Observer> m_oObservers;
};

}  // namespace jutils
