#pragma once
// An ordered list of properties; `<<` appends. It does not own what it holds.

#include <vector>

namespace jutils {

template <typename T>
class TContainer {
 public:
  virtual ~TContainer() = default;
  virtual void operator<<(const T& item) { m_oItems.push_back(item); }
  const std::vector<T>& items() const { return m_oItems; }

 protected:
  std::vector<T> m_oItems;
};

}  // namespace jutils
