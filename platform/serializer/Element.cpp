/*
 * Finds attributes and children by linear search, the first match winning, and leaves the parsing
 * of numbers and booleans to tinyxml2.
 */
#include "platform/serializer/Element.h"

#include <tinyxml2.h>

#include <cstring>

namespace Transporter {

Element& Element::appendChild(std::string name) {
  m_oChildren.emplace_back(std::move(name));
  return m_oChildren.back();
}

const char* Element::attribute(const char* name) const {
  for (const auto& [key, value] : m_oAttributes) {
    if (std::strcmp(key.c_str(), name) == 0) return value.c_str();
  }
  return nullptr;
}

int Element::intAttribute(const char* name, int fallback) const {
  const char* text = attribute(name);
  int value = fallback;
  if (text == nullptr || !tinyxml2::XMLUtil::ToInt(text, &value)) return fallback;
  return value;
}

bool Element::boolAttribute(const char* name, bool fallback) const {
  bool value = fallback;
  return bQueryBool(name, value) ? value : fallback;
}

bool Element::bQueryBool(const char* name, bool& value) const {
  const char* text = attribute(name);
  // Absence counts as success with value untouched, so a caller presets its default and sees false
  // just for malformed text.
  if (text == nullptr) return true;
  // Parsed into a local, so a malformed text cannot disturb the caller's value.
  bool read = false;
  if (!tinyxml2::XMLUtil::ToBool(text, &read)) return false;
  value = read;
  return true;
}

const Element* Element::child(const char* name) const {
  for (const Element& c : m_oChildren) {
    if (c.m_oName == name) return &c;
  }
  return nullptr;
}

}  // namespace Transporter
