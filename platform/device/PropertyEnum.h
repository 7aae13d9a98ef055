#pragma once
// The value of an enumeration property: a table of enumerators and a copy of the
// current one.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Device {

class PropertyEnum {
 public:
  struct Enumerator {
    int64_t value = 0;
    std::string name;
    std::string displayName;
  };

  PropertyEnum() = default;
  // The first enumerator is current.
  explicit PropertyEnum(std::vector<Enumerator> table) : m_oTable(std::move(table)) {
    if (!m_oTable.empty()) m_oCurrent = m_oTable.front();
  }

  const std::vector<Enumerator>& enumerators() const { return m_oTable; }
  const Enumerator& current() const { return m_oCurrent; }

  // Makes the enumerator of `value` current; false, and no change, without one.
  bool select(int64_t value) {
    for (const Enumerator& e : m_oTable) {
      if (e.value == value) {
        m_oCurrent = e;
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<Enumerator> m_oTable;
  Enumerator m_oCurrent;
};

}  // namespace Device
