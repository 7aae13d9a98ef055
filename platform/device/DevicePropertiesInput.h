#pragma once
// A named value of any type; an empty value counts as holding void.

#include <string>
#include <typeinfo>
#include <utility>

#include <boost/any.hpp>

namespace jutils {

class Input {
 public:
  Input() = default;
  Input(std::string name, boost::any value) : m_oName(std::move(name)), m_oValue(std::move(value)) {}
  virtual ~Input() = default;

  const std::string& getName() const { return m_oName; }
  const boost::any& getValue() const { return m_oValue; }

  // The contained T, or the T a contained T* points to; null for any other content.
  template <typename T>
  const T* value() const {
    if (m_oValue.empty()) return nullptr;
    if (const T* contained = boost::any_cast<T>(&m_oValue)) return contained;
    if (T* const* pointer = boost::any_cast<T*>(&m_oValue)) return *pointer;
    return nullptr;
  }

  // Equal values of the same type among bool, int, double and std::string; any
  // other content (void included) is unequal to everything. Names are ignored.
  bool operator==(const Input& other) const { return sameValue(m_oValue, other.m_oValue); }

  static bool sameValue(const boost::any& a, const boost::any& b) {
    if (a.type() != b.type()) return false;
    return equalAs<bool>(a, b) || equalAs<int>(a, b) || equalAs<double>(a, b) ||
           equalAs<std::string>(a, b);
  }

 protected:
  std::string m_oName;
  boost::any m_oValue;

 private:
  template <typename T>
  static bool equalAs(const boost::any& a, const boost::any& b) {
    const T* x = boost::any_cast<T>(&a);
    const T* y = boost::any_cast<T>(&b);
    return x != nullptr && y != nullptr && *x == *y;
  }
};

}  // namespace jutils
