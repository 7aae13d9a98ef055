#pragma once
// A node's own content in "tree.xml", beyond what every node shares (class,
// name, access, link, display settings, children): values with their limits,
// an enumeration's names, bytes, pixels, point clouds, what a module was
// taught, spreadsheet cells. Each class the factory knows has its row.

#include <string>

namespace tinyxml2 {
class XMLElement;
}

class IData;

namespace Transporter {

class Element;

// How texts stand in an element: the first format kept them as they were,
// the current one escapes the bytes XML would not keep (see TextEscape.h).
struct TextForm {
  bool escaped = true;
};

void vWriteContent(tinyxml2::XMLElement& e, const IData& node);
// Called after the node's children were read (a region set names them).
// False, with `error` set, for content the node cannot take; what it could
// take is kept.
bool bReadContent(const Element& e, IData& node, TextForm form, std::string& error);

// An attribute's text as written and read in that form.
void vSetText(tinyxml2::XMLElement& e, const char* name, const std::string& text);
bool bGetText(const Element& e, const char* name, TextForm form, std::string& text);

}  // namespace Transporter
