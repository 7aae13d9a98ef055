/*
 * Writes and reads the class-specific part of a node through one table that pairs a write and a
 * read function for each class. Both entry points put the node through the whole table, and a row
 * acts when a dynamic_cast to its class succeeds. Numbers held on the node's own element are
 * preloaded from the node, so a missing attribute leaves them as they are. Readers parse into
 * locals first and hand the values to the node afterwards; failures travel back as false plus an
 * error text.
 */
#include "platform/serializer/NodeContent.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModPatternMatchPointcloud.h"
#include "platform/idata/IDataModThresh.h"
#include "platform/idata/IDataOcrFont.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/idata/IDataRegionSet.h"
#include "platform/idata/IDataText.h"
#include "platform/serializer/Element.h"
#include "platform/serializer/TextEscape.h"
#include "platform/spreadsheet/IDataModSpreadSheet.h"

namespace Transporter {

using tinyxml2::XMLElement;

void vSetText(XMLElement& e, const char* name, const std::string& text) {
  // Escapes unconditionally, so what is written here must be read back with an escaped TextForm.
  e.SetAttribute(name, escapeText(text).c_str());
}

bool bGetText(const Element& e, const char* name, TextForm form, std::string& text) {
  const char* raw = e.attribute(name);
  // False means the attribute is missing, and text is then left alone; an attribute that is there
  // but empty gives true.
  if (raw == nullptr) return false;
  text = form.escaped ? unescapeText(raw) : std::string(raw);
  return true;
}

namespace {

// Numbers are written so that they read back exactly.
std::string numberText(double v) {
  // Seventeen significant digits bring any finite double back unchanged. The longest texts, such
  // as -1.7976931348623157e+308, have 24 characters and fit the buffer.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
// For the integer types; a double goes to the overload above, since a non-template wins over an
// equally good template.
template <typename T>
std::string numberText(T v) {
  return std::to_string(v);
}

bool parse(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  // The whole text must be used up, so "1.5mm" is refused. By then out has been written, which is
  // why callers parse into locals and not into the node.
  return end != text && *end == '\0';
}
template <typename T>
bool parse(const char* text, T& out) {
  char* end = nullptr;
  errno = 0;
  if constexpr (std::is_signed_v<T>) {
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0) return false;
    // strtoll reports overflow for its own 64-bit range alone, so narrower types need this check:
    // 3000000000 parses without error but is refused for a 32-bit int.
    if (v < static_cast<long long>(std::numeric_limits<T>::lowest()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max())) {
      return false;
    }
    out = static_cast<T>(v);
  } else {
    // strtoull accepts a minus sign and negates in the unsigned type: "-1" would become the
    // largest 64-bit value and, for a 64-bit T, pass the range check below.
    if (*text == '-') return false;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
  }
  return true;
}

template <typename T>
void put(XMLElement& e, const char* name, T v) {
  e.SetAttribute(name, numberText(v).c_str());
}

// Reads the attribute when it is there; a text that is no such number is an error.
struct Reader {
  const Element& e;
  TextForm form;
  // A reference, so that the readers made for child elements report into the same string as the
  // reader of their parent.
  std::string& error;

  template <typename T>
  bool number(const char* name, T& out) const {
    const char* text = e.attribute(name);
    // A missing attribute is a success that leaves out alone, so whatever the caller put there
    // beforehand is the default.
    if (text == nullptr) return true;
    if (parse(text, out)) return true;
    error = std::string("bad number in \"") + name + "\": " + text;
    return false;
  }
  bool bytes(const char* element, std::vector<uint8_t>& out) const {
    const Element* child = e.child(element);
    // A missing element leaves out as it was, as number() does for attributes. An element without
    // text is still decoded, as an empty string, because text() returns null for it.
    if (child == nullptr) return true;
    const char* text = child->text();
    if (base64_decode(text != nullptr ? text : "", out)) return true;
    error = std::string("bad bytes in <") + element + ">";
    return false;
  }
};

void putBytes(XMLElement& e, const char* element, const void* data, size_t size) {
  XMLElement* child = e.InsertNewChildElement(element);
  child->SetText(base64_encode(static_cast<const uint8_t*>(data), size).c_str());
}

using Points = std::vector<IDataPointcloudXYZI::Point>;

void putPoints(XMLElement& e, const char* element, const Points& points) {
  // The points go out as their raw memory, so the layout and byte order of Point are part of the
  // file format; a changed struct would misread the files already saved.
  putBytes(e, element, points.data(), points.size() * sizeof(IDataPointcloudXYZI::Point));
}

bool getPoints(const Reader& r, const char* element, Points& points) {
  std::vector<uint8_t> bytes;
  if (!r.bytes(element, bytes)) return false;
  // Catches a cut or foreign block before the division below would drop the remainder: if a point
  // took 16 bytes, 40 bytes would be two and a half points.
  if (bytes.size() % sizeof(IDataPointcloudXYZI::Point) != 0) {
    r.error = std::string("<") + element + "> holds no whole points";
    return false;
  }
  points.resize(bytes.size() / sizeof(IDataPointcloudXYZI::Point));
  // An empty vector's data() may be null, which memcpy must not be given even for a size of zero.
  if (!bytes.empty()) std::memcpy(points.data(), bytes.data(), bytes.size());
  return true;
}

// ---- one pair of functions per class -------------------------------------------

void writeBool(XMLElement& e, const IDataBasicBool& n) {
  put(e, "value", n.value() ? 1 : 0);
  vSetText(e, "text", n.text());
}
bool readBool(const Reader& r, IDataBasicBool& n) {
  // Preloaded because bQueryBool() also returns true for a missing attribute, and setValue() below
  // runs in that case too.
  bool value = n.value();
  if (!r.e.bQueryBool("value", value)) {
    r.error = "bad bool in \"value\"";
    return false;
  }
  n.setValue(value);
  std::string text;
  if (bGetText(r.e, "text", r.form, text)) n.setText(text);
  return true;
}

template <typename Node>
void writeRange(XMLElement& e, const Node& n) {
  put(e, "value", n.value());
  put(e, "min", n.minimum());
  put(e, "max", n.maximum());
  put(e, "step", n.step());
}
template <typename Node>
bool readRange(const Reader& r, Node& n) {
  // All four are parsed before the first setter runs, so one bad number leaves the node entirely
  // unchanged. auto gives each the node's own type, which picks the matching parse().
  auto value = n.value(), min = n.minimum(), max = n.maximum(), step = n.step();
  if (!r.number("value", value) || !r.number("min", min) || !r.number("max", max) ||
      !r.number("step", step)) {
    return false;
  }
  // The limits go in before the value; the other way round, a value outside the old range would
  // meet the old limits.
  n.setMinimum(min);
  n.setMaximum(max);
  n.setStep(step);
  n.setValue(value);
  return true;
}

void writeEnum(XMLElement& e, const IDataBasicEnum& n) {
  put(e, "value", n.value());
  for (const IDataBasicEnum::Entry& entry : n.entries()) {
    XMLElement* child = e.InsertNewChildElement("entry");
    put(*child, "value", entry.first);
    vSetText(*child, "name", entry.second);
  }
}
bool readEnum(const Reader& r, IDataBasicEnum& n) {
  std::vector<IDataBasicEnum::Entry> entries;
  for (const Element& c : r.e.children()) {
    if (c.name() != "entry") continue;
    IDataBasicEnum::Entry entry;
    // Bound to the entry's element but to the shared error string, so returning false here is
    // enough to pass the message on.
    const Reader each{c, r.form, r.error};
    if (!each.number("value", entry.first)) return false;
    // A missing name is no error: the entry is still added, with its name as constructed.
    bGetText(c, "name", r.form, entry.second);
    entries.push_back(std::move(entry));
  }
  // The entries wait in a local list until the value has parsed too, so a bad number in either
  // leaves the node as it was.
  int64_t value = n.value();
  if (!r.number("value", value)) return false;
  // A content without names (the first format) keeps the names the node has.
  if (!entries.empty()) n.vSetEntries(std::move(entries));
  // Set after the entries, so that the value meets the new list and not the one it replaces.
  n.setValue(value);
  return true;
}

void writeString(XMLElement& e, const IDataBasicString& n) { vSetText(e, "value", n.value()); }
bool readString(const Reader& r, IDataBasicString& n) {
  std::string text;
  // Without the attribute the node keeps its string; this reader has no failing case.
  if (bGetText(r.e, "value", r.form, text)) n.assign(text);
  return true;
}

void writeBinary(XMLElement& e, const IDataBinary& n) {
  putBytes(e, "bytes", n.bytes().data(), n.bytes().size());
}
bool readBinary(const Reader& r, IDataBinary& n) {
  // Starts empty, not from the node's bytes, so content without the element hands the node zero
  // bytes.
  std::vector<uint8_t> bytes;
  if (!r.bytes("bytes", bytes)) return false;
  n.vSetBytes(bytes.data(), bytes.size());
  return true;
}

void writeImage(XMLElement& e, const IDataImage& n) {
  // A negative setting is not written; on reading, the missing attribute then leaves the target
  // node's own setting in place.
  if (n.s32PixelFormatSetting() >= 0) put(e, "format", n.s32PixelFormatSetting());
}
bool readImage(const Reader& r, IDataImage& n) {
  int format = n.s32PixelFormatSetting();
  if (!r.number("format", format)) return false;
  n.vSetPixelFormat(format);
  return true;
}

void writeChannel(XMLElement& e, const IDataImageChannel& n) {
  put(e, "type", n.s32GetChannelType());
  put(e, "width", n.s32Width());
  put(e, "height", n.s32Height());
  putBytes(e, "pixels", n.pixels().data(), n.pixels().size());
}
bool readChannel(const Reader& r, IDataImageChannel& n) {
  int type = n.s32GetChannelType(), width = n.s32Width(), height = n.s32Height();
  // Copied from the node, so that content giving just a new size is checked against the pixels
  // already there.
  std::vector<uint8_t> pixels = n.pixels();
  if (!r.number("type", type) || !r.number("width", width) || !r.number("height", height) ||
      !r.bytes("pixels", pixels)) {
    return false;
  }
  // Type, size and pixels go in with one call, because they must agree with each other; set one at
  // a time, they would pass through mismatched states.
  if (n.bAssign(type, width, height, std::move(pixels))) return true;
  r.error = "pixels that do not fill the channel";
  return false;
}

void writeCloud(XMLElement& e, const IDataPointcloudXYZI& n) {
  put(e, "width", n.u32Width);
  put(e, "height", n.u32Height);
  putPoints(e, "points", n.points());
}
bool readCloud(const Reader& r, IDataPointcloudXYZI& n) {
  uint32_t width = n.u32Width, height = n.u32Height;
  // Unlike width and height, the points are not preloaded: without the element the node ends up
  // with none.
  Points points;
  if (!r.number("width", width) || !r.number("height", height) || !getPoints(r, "points", points)) {
    return false;
  }
  n.u32Width = width;
  n.u32Height = height;
  n.points() = std::move(points);
  return true;
}

void writeThreshold(XMLElement& e, const IDataModThresh& n) {
  put(e, "taughtX", n.s32TaughtX());
  put(e, "taughtY", n.s32TaughtY());
  put(e, "teaches", n.u32Teaches());
}
bool readThreshold(const Reader& r, IDataModThresh& n) {
  int x = n.s32TaughtX(), y = n.s32TaughtY();
  unsigned teaches = n.u32Teaches();
  if (!r.number("taughtX", x) || !r.number("taughtY", y) || !r.number("teaches", teaches)) {
    return false;
  }
  // Reached once all three numbers have parsed, so a bad one leaves the earlier teach as it was.
  n.vRestoreTeach(x, y, teaches);
  return true;
}

void writePatternMatch(XMLElement& e, const IDataModPatternMatchPointcloud& n) {
  putPoints(e, "model", n.model());
}
bool readPatternMatch(const Reader& r, IDataModPatternMatchPointcloud& n) {
  // Starts empty, so content without a model element replaces the node's model with an empty one.
  Points model;
  if (!getPoints(r, "model", model)) return false;
  n.vSetModel(std::move(model));
  return true;
}

// A font as its font file.
void writeFont(XMLElement& e, const IDataOcrFont& n) {
  std::vector<uint8_t> file;
  n.vSaveToBuffer(file);
  putBytes(e, "font", file.data(), file.size());
}
bool readFont(const Reader& r, IDataOcrFont& n) {
  // Needed because bytes() also succeeds for a missing element: the font loader would then be
  // given an empty buffer instead of the node keeping its font.
  if (r.e.child("font") == nullptr) return true;
  std::vector<uint8_t> file;
  if (!r.bytes("font", file)) return false;
  if (n.bLoadFromBuffer(file.data(), file.size())) return true;
  r.error = "a font that is no font file";
  return false;
}

// Each operation names its geometry by the geometry's place among the children.
void writeRegionSet(XMLElement& e, const IDataRegionSet& n) {
  // Operations refer to geometries by pointer, which means nothing in a file. With children A, B,
  // C and operations on C and then A, this writes child 2 and then child 0; the order of the
  // operations is kept.
  for (const auto& [geometry, operation] : n.operations()) {
    const auto& children = n.children();
    for (size_t i = 0; i < children.size(); ++i) {
      // The index counts all children, those that are no geometry included, as the reader looks it
      // up in the same list. An operation whose geometry is not among the children writes nothing.
      if (children[i] != geometry) continue;
      XMLElement* child = e.InsertNewChildElement("operation");
      put(*child, "child", i);
      put(*child, "value", operation);
    }
  }
}
bool readRegionSet(const Reader& r, IDataRegionSet& n) {
  for (const Element& c : r.e.children()) {
    if (c.name() != "operation") continue;
    const Reader each{c, r.form, r.error};
    size_t index = 0;
    long operation = 0;
    if (!each.number("child", index) || !each.number("value", operation)) return false;
    // The index comes from the file, so it is checked before use: 5 among three children, or a
    // child that is no IDataGeo, gives null and ends in the error below.
    auto* geometry = index < n.children().size() ? dynamic_cast<IDataGeo*>(n.children()[index]) : nullptr;
    if (geometry == nullptr) {
      r.error = "region operation on a missing geometry";
      return false;
    }
    // Appended one at a time in file order, so a later faulty operation leaves the earlier ones in
    // the node.
    n.vAppend(geometry, operation);
  }
  return true;
}

void writeSpreadsheet(XMLElement& e, const IDataModSpreadSheet& n) {
  // The cast is there to call collection() on a const node; the loop only reads the cells, and
  // must stay that way.
  auto& sheet = const_cast<IDataModSpreadSheet&>(n);
  for (const auto& [key, cell] : sheet.collection().cells()) {
    XMLElement* c = e.InsertNewChildElement("cell");
    put(*c, "table", std::get<0>(key));
    put(*c, "row", std::get<1>(key));
    put(*c, "column", std::get<2>(key));
    vSetText(*c, "text", cell.text());
    put(*c, "textColor", cell.u32TextColor());
    put(*c, "fillColor", cell.u32FillColor());
    put(*c, "export", cell.bExport() ? 1 : 0);
    put(*c, "rowOffset", cell.s64RowOffset());
    put(*c, "columnOffset", cell.s64ColumnOffset());
  }
}
bool readSpreadsheet(const Reader& r, IDataModSpreadSheet& n) {
  for (const Element& c : r.e.children()) {
    if (c.name() != "cell") continue;
    const Reader each{c, r.form, r.error};
    // These start from fixed defaults, not from a present cell: a cell element without colours
    // sets the default ones, and one without a position means table 0, row 0, column 0.
    uint32_t table = 0, row = 0, column = 0, textColor = Cell::kDefaultTextColor,
             fillColor = Cell::kDefaultFillColor;
    // Read as a number, matching the 1 or 0 written: "true" is refused as a bad number, and any
    // value but 0 switches the export on.
    int on = 0;
    int64_t rowOffset = 0, columnOffset = 0;
    if (!each.number("table", table) || !each.number("row", row) || !each.number("column", column) ||
        !each.number("textColor", textColor) || !each.number("fillColor", fillColor) ||
        !each.number("export", on) || !each.number("rowOffset", rowOffset) ||
        !each.number("columnOffset", columnOffset)) {
      return false;
    }
    Cell* cell = n.collection().poMakeCell(table, row, column);
    // Ends the whole sheet, not just this cell; the cells made in earlier rounds stay.
    if (cell == nullptr) {
      r.error = "cell outside the tables";
      return false;
    }
    std::string text;
    bGetText(c, "text", r.form, text);
    // Also runs when the text is missing, so the cell then gets an empty description.
    cell->vSetDescription(text);
    cell->vSetTextColor(textColor);
    cell->vSetFillColor(fillColor);
    cell->vSetExport(on != 0);
    cell->vSetOffsets(rowOffset, columnOffset);
  }
  return true;
}

// ---- the table -------------------------------------------------------------------

struct Row {
  // Both signatures name the base class IData, so that functions for different node classes fit
  // into one array.
  void (*write)(XMLElement&, const IData&);
  bool (*read)(const Reader&, IData&);
};

// W and R are template arguments, so the lambdas capture nothing and convert to the plain function
// pointers of Row.
template <typename T, void (*W)(XMLElement&, const T&), bool (*R)(const Reader&, T&)>
Row row() {
  return {[](XMLElement& e, const IData& node) {
            if (const auto* n = dynamic_cast<const T*>(&node)) W(e, *n);
          },
          [](const Reader& r, IData& node) {
            auto* n = dynamic_cast<T*>(&node);
            // A node of another class counts as read, since bReadContent() offers the node to all
            // rows and takes false for a fault.
            return n == nullptr || R(r, *n);
          }};
}

// A row also acts on classes derived from its own. Where two rows match one node, both write to
// the same element, and a shared attribute name such as "value" would be overwritten by the later
// row.
const Row kRows[] = {
    row<IDataBasicBool, writeBool, readBool>(),
    row<IDataBasicInt, writeRange<IDataBasicInt>, readRange<IDataBasicInt>>(),
    row<IDataBasicInt64, writeRange<IDataBasicInt64>, readRange<IDataBasicInt64>>(),
    row<IDataBasicDouble, writeRange<IDataBasicDouble>, readRange<IDataBasicDouble>>(),
    row<IDataBasicEnum, writeEnum, readEnum>(),
    row<IDataBasicString, writeString, readString>(),
    row<IDataBinary, writeBinary, readBinary>(),
    row<IDataImage, writeImage, readImage>(),
    row<IDataImageChannel, writeChannel, readChannel>(),
    row<IDataPointcloudXYZI, writeCloud, readCloud>(),
    row<IDataModThresh, writeThreshold, readThreshold>(),
    row<IDataModPatternMatchPointcloud, writePatternMatch, readPatternMatch>(),
    row<IDataOcrFont, writeFont, readFont>(),
    row<IDataRegionSet, writeRegionSet, readRegionSet>(),
    row<IDataModSpreadSheet, writeSpreadsheet, readSpreadsheet>(),
};

}  // namespace

void vWriteContent(XMLElement& e, const IData& node) {
  for (const Row& r : kRows) r.write(e, node);
}

bool bReadContent(const Element& e, IData& node, TextForm form, std::string& error) {
  bool ok = true;
  for (const Row& r : kRows) {
    // A fresh string for each row, so that the error handed back is the first failing row's; the
    // rows after it still run and keep what they can take.
    std::string rowError;
    if (!r.read(Reader{e, form, rowError}, node)) {
      ok = false;
      if (error.empty()) error = rowError;
    }
  }
  return ok;
}

}  // namespace Transporter
