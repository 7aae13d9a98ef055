#pragma once
// Small tinyxml2 helpers shared by the environment, the status report, the
// teach-plus filter and the visualization settings. Stateless; each touches only
// the objects passed in.

#include <string>

#include <tinyxml2.h>

#include "utils/FileSystem.h"

class XmlWrap {
 public:
  // Prints `node` indented and writes it crash-safe to `path` (its folder must
  // exist), readable as `access` says. 0 on success, -1 on failure (logged as an
  // "Error: " line); the target then keeps its content.
  static int saveToFile(const tinyxml2::XMLNode& node, const std::string& path,
                        FileSystem::Access access = FileSystem::Access::Shared);
  // `node` printed indented, without the terminating zero.
  static std::string print(const tinyxml2::XMLNode& node);
  // A new empty element appended to `parent`; null when `parent` has no document.
  static tinyxml2::XMLElement* saveElement(tinyxml2::XMLNode& parent, const std::string& name);
  // 0 and the attribute's text, or -1 and the empty text when it is absent.
  static int getAttribute(const tinyxml2::XMLElement* element, const std::string& name,
                          std::string& out);
  // The first element named `name` in document order, or null.
  static tinyxml2::XMLElement* getFirstElementByName(tinyxml2::XMLDocument& document,
                                                     const std::string& name);
};
