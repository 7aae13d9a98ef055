/*
 * Wraps tinyxml2 for printing, saving, extending and searching a tree. Elements belong to their
 * document, so callers must not delete a returned pointer or use it after the document is gone.
 */
#include "environment/XmlWrap.h"

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/FileSystem.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

std::string XmlWrap::print(const XMLNode& node) {
  tinyxml2::XMLPrinter printer(nullptr, false);
  node.Accept(&printer);
  // CStrSize counts the terminating null, which the string must not contain.
  return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

int XmlWrap::saveToFile(const XMLNode& node, const std::string& path,
                        FileSystem::Access access) {
  // Into an existing folder only: a missing one means a wrong path, not a folder
  // to make.
  boost::filesystem::path folder = boost::filesystem::path(path).parent_path();
  // A bare file name has no parent path and means the current directory.
  if (folder.empty()) folder = ".";
  boost::system::error_code error;
  if (!boost::filesystem::is_directory(folder, error)) {
    debugPrintf("Error: Could not write file:( %s ) (no folder: %s)", path.c_str(),
                error ? error.message().c_str() : "not a folder");
    return -1;
  }
  return FileSystem::writeFile(path, print(node), access) ? 0 : -1;
}

XMLElement* XmlWrap::saveElement(XMLNode& parent, const std::string& name) {
  XMLDocument* document = parent.GetDocument();
  if (!document) return nullptr;
  XMLElement* element = document->NewElement(name.c_str());
  parent.InsertEndChild(element);
  return element;
}

int XmlWrap::getAttribute(const XMLElement* element, const std::string& name, std::string& out) {
  const char* text = element ? element->Attribute(name.c_str()) : nullptr;
  // `out` is emptied on failure too; an attribute that is present but empty returns 0, so only the
  // result tells the two apart.
  out = text ? text : "";
  return text ? 0 : -1;
}

// Walks depth first in document order without recursion: for <a><b/><c/></a> it tests a, b, c.
XMLElement* XmlWrap::getFirstElementByName(XMLDocument& document, const std::string& name) {
  XMLElement* element = document.FirstChildElement();
  while (element) {
    if (name == element->Name()) return element;
    if (XMLElement* child = element->FirstChildElement()) {
      element = child;
      continue;
    }
    // Next sibling of this element or of its nearest ancestor that has one.
    while (element && !element->NextSiblingElement()) {
      XMLNode* parent = element->Parent();
      // The document is a node but not an element, so climbing past the top gives null and ends
      // both loops.
      element = parent ? parent->ToElement() : nullptr;
    }
    if (element) element = element->NextSiblingElement();
  }
  return nullptr;
}
