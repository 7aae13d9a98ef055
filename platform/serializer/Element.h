#pragma once
// An element of "tree.xml" as the tree's readers see it: its name, its
// attributes in their order, its text and its child elements. Attributes are
// appended without a search, the XML parser having refused a repeated one,
// so an element of many attributes costs what its text does; a look-up walks
// them once. Not thread-safe.

#include <string>
#include <utility>
#include <vector>

namespace Transporter {

class Element {
 public:
  explicit Element(std::string name) : m_oName(std::move(name)) {}

  void vAppendAttribute(const char* name, const char* value) { m_oAttributes.emplace_back(name, value); }
  void vAppendAttribute(std::string name, std::string value) {
    m_oAttributes.emplace_back(std::move(name), std::move(value));
  }
  // The new child; references to earlier children stay valid only while no
  // other child is appended.
  Element& appendChild(std::string name);
  void vSetText(std::string text) { m_oText = std::move(text); }

  const std::string& name() const { return m_oName; }
  // The attribute's text, or null.
  const char* attribute(const char* name) const;
  // An integer or a boolean as tinyxml2 reads one; the fallback when the
  // attribute is missing or no such value.
  int intAttribute(const char* name, int fallback) const;
  bool boolAttribute(const char* name, bool fallback) const;
  // False for an attribute that is there and no boolean; `value` is left
  // alone when there is none.
  bool bQueryBool(const char* name, bool& value) const;
  // The text, or null when there is none.
  const char* text() const { return m_oText.empty() ? nullptr : m_oText.c_str(); }
  const std::vector<Element>& children() const { return m_oChildren; }
  // The first child of that name, or null.
  const Element* child(const char* name) const;

 private:
  std::string m_oName;
  std::vector<std::pair<std::string, std::string>> m_oAttributes;
  std::string m_oText;
  std::vector<Element> m_oChildren;
};

}  // namespace Transporter
