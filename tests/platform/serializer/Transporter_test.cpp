/*
 * Saves trees of IData nodes to an archive in memory, loads them back and compares the two, then
 * feeds hand-written tree texts to the loader to pin down what it takes, takes with errors, or
 * refuses. Trees go in through ProjectSerializer or archiveOf and come out through
 * ProjectDeserializer; describe and describeAll flatten them to lines of text that can be
 * compared. everyClassTree, filled from the table in fills, serves both the round trip and the
 * comparison with stored bytes. For the first format, a reader built here on tinyxml2 gives the
 * expected tree. The tests of the depth bound get their texts from chainText.
 */
#include "platform/serializer/Transporter.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/archive/Archiver.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataModPatternMatchPointcloud.h"
#include "platform/idata/IDataModOcr.h"
#include "platform/idata/IDataModThresh.h"
#include "platform/idata/IDataOcrFont.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/idata/IDataRegionSet.h"
#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Element.h"
#include "platform/serializer/ErrorList.h"
#include "platform/serializer/TreeBuilder.h"
#include "platform/spreadsheet/IDataModSpreadSheet.h"

namespace {

// Every node as "depth name|value|io|link", depth first, which gives each
// path without building it: the paths of a deep chain would cost the square
// of its depth. Without recursion, since the deep chains would overflow a
// sanitizer build's stack.
void describe(const IData* top, std::vector<std::string>& out) {
  // The vector serves as a stack, so a deep tree costs heap memory for the nodes still waiting and
  // no call depth.
  std::vector<std::pair<const IData*, std::size_t>> pending{{top, 0}};
  while (!pending.empty()) {
    // The pair is copied out before pop_back, since a reference into the vector would dangle after
    // it.
    const auto [node, depth] = pending.back();
    pending.pop_back();
    out.push_back(std::to_string(depth) + " " + node->oGetDescription() + "|" + node->oValueAsText() + "|" +
                  std::to_string(node->eGetIoType()) + "|" +
                  (node->bIsDynamic() ? node->oGetDynamic(false)->oGetPath() : ""));
    const auto& children = node->children();
    // Children go on in reverse, so the first child is on top and its whole subtree is listed
    // before the second. For a top with children A and B, B is pushed, then A; A is popped next
    // and its own children land above B.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      pending.emplace_back(*child, depth + 1);
    }
  }
}

// An archive holding `tree` as its tree member.
std::unique_ptr<VectorAdapter> archiveOf(const std::string& tree) {
  // Held by pointer, so the adapter the writer was built on lives on in the returned value while
  // the writer, a local, is destroyed.
  auto content = std::make_unique<VectorAdapter>();
  Archive::Archiver writer(*content, 0);
  writer.push_back(Transporter::kTreeMember, std::vector<uint8_t>(tree.begin(), tree.end()));
  writer.close();
  return content;
}

// Builds a small application tree with one linked value. The nodes are made with new and handed to
// their parents, and the raw pointers kept here serve to set them up further. The limits 0 and 100
// enclose the value 42, the label holds characters that XML must escape, and the link is made
// last, when both its ends hang in the tree.
std::unique_ptr<IData> sampleTree() {
  auto root = std::make_unique<IDataModApplication>();
  root->poGetStringNode(IDataModApplication::kUserName)->assign("ann");
  root->poGetStringNode(IDataModApplication::kProjectNameName)->assign("demo");
  auto* module = new IDataMod("Module Threshold");
  root->vAppendChild(module);
  auto* threshold = new IDataBasicInt("Threshold", E_IO_TYPE_INPUT, 42);
  threshold->setMinimum(0);
  threshold->setMaximum(100);
  module->vAppendChild(threshold);
  module->vAppendChild(new IDataBasicDouble("Gain", E_IO_TYPE_INPUT, 1.25));
  module->vAppendChild(new IDataBasicBool("Pass", E_IO_TYPE_RESULT, true));
  module->vAppendChild(new IDataBasicString("Label", E_IO_TYPE_INPUT, "a \"quoted\" <text>"));
  auto* linked = new IDataBasicInt("Linked");
  module->vAppendChild(linked);
  linked->vSetDynamic(threshold);
  return root;
}

// The lines of describe carry name, value, access and link, so equal lists mean equal trees in
// those respects. The limits of a number are not among them, which is why the threshold's maximum
// is checked apart. The class shows only in the two casts at the end.
TEST(Transporter, SaveThenLoadGivesAnEquivalentTreeInOneFlatMember) {
  std::unique_ptr<IData> tree = sampleTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, tree.get());
  EXPECT_TRUE(serializer.getErrors().empty());
  Archive::Archiver reader(static_cast<const ContainerAdapter&>(content), 0);
  EXPECT_EQ(reader.list(Archive::NoFilter()), std::vector<std::string>{Transporter::kTreeMember});

  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_TRUE(deserializer.getErrors().empty());
  EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 0);
  std::vector<std::string> before, after;
  describe(tree.get(), before);
  describe(back.get(), after);
  EXPECT_EQ(after, before);
  // A path starts with the name of the top node itself, here the one that IDataModApplication
  // gives itself, since sampleTree passes none.
  auto* threshold = dynamic_cast<IDataBasicInt*>(back->poGetIDataByPath(
      "Module Application.Module Threshold.Threshold"));
  ASSERT_NE(threshold, nullptr);
  EXPECT_EQ(threshold->maximum(), 100);
  EXPECT_NE(dynamic_cast<IDataModApplication*>(back.get()), nullptr);
}

// saveModuleToMemory tells success by 0 and failure by another value, and a null module is a
// failure. The module becomes the top of the saved tree, so paths in the loaded tree start at
// Module Threshold and no longer at Module Application.
TEST(Transporter, AModuleSavesAlone) {
  std::unique_ptr<IData> tree = sampleTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  EXPECT_EQ(serializer.saveModuleToMemory(content, tree->poGetIDataByPath(
                                                       "Module Application.Module Threshold")),
            0);
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->oGetDescription(), "Module Threshold");
  // The link's source lay inside the module: it is kept.
  EXPECT_TRUE(back->poGetIDataByPath("Module Threshold.Linked")->bIsDynamic());
  EXPECT_NE(serializer.saveModuleToMemory(content, nullptr), 0);
}

TEST(Transporter, ContentItCannotReadGivesNoTreeAndAnError) {
  // These give no tree at all: an empty text, a tree without a node, a top node without a class,
  // and a tag that is cut off. A fault below a good top node is milder, as the text further down
  // shows.
  const std::vector<std::string> trees = {"", "<tree/>", "<tree><node name=\"x\"/></tree>", "<tree><node"};
  for (const std::string& text : trees) {
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
    EXPECT_FALSE(back) << text;
    EXPECT_FALSE(deserializer.getErrors().empty()) << text;
  }
  // The unknown class and the link to a missing path give one error each, two in all. The tree is
  // still returned, and a status of 1 instead of 0 tells that not all of it was taken.
  const std::string unknown =
      "<tree><node class=\"IDataMod\" name=\"M\"><node class=\"Nope\" name=\"n\"/>"
      "<node class=\"IDataBasicInt\" name=\"i\" link=\"M.missing\"/></node></tree>";
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(unknown)));
  ASSERT_TRUE(back);
  EXPECT_EQ(deserializer.getErrors().size(), 2u);
  EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 1);
}

TEST(Transporter, TreesOfAnyDepthAndWidthComeBackInTheirOrder) {
  struct Case {
    const char* what;
    int depth;
    int width;
  };
  // The top, the chain and the linked node at its end.
  const int chain = static_cast<int>(TreeDepth::kMaxLevels) - 2;
  // The first case fills the permitted depth exactly: one top, kMaxLevels - 2 chain nodes and the
  // linked node make kMaxLevels levels. The second puts 20,000 nodes on one level and hangs the
  // linked node under the last of them.
  const Case cases[] = {{"a chain to the bound", chain, 1}, {"20,000 siblings", 1, 20000}};
  for (const Case& c : cases) {
    auto root = std::make_unique<IDataMod>("Top");
    IData* parent = root.get();
    for (int d = 0; d < c.depth; ++d) {
      IData* last = nullptr;
      for (int w = 0; w < c.width; ++w) {
        // Names count down while values count up: with a width of 20,000 the first node is n20000
        // with value 0 and the last is n1 with value 19999. A load that changed the order of
        // siblings would therefore change the described lists.
        last = new IDataBasicInt("n" + std::to_string(c.width - w), E_IO_TYPE_INPUT, w);
        parent->vAppendChild(last);
      }
      parent = last;
    }
    parent->vAppendChild(new IDataBasicInt("Linked"));
    // The link runs from the deepest node to the first child of the top. It is the one link this
    // test makes and its source lies high in the tree, so describe has a single short path to
    // build.
    parent->children().back()->vSetDynamic(root->children().front());
    VectorAdapter content;
    Transporter::ProjectSerializer serializer;
    serializer.saveToMemory(content, root.get());
    ASSERT_TRUE(serializer.getErrors().empty()) << c.what;
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
    ASSERT_TRUE(back) << c.what << ": " << deserializer.getErrors().front();
    EXPECT_TRUE(deserializer.getErrors().empty()) << c.what;
    std::vector<std::string> before, after;
    describe(root.get(), before);
    describe(back.get(), after);
    // Compared as one bool, so a failure does not print two lists of 20,000 lines.
    EXPECT_TRUE(after == before) << c.what;
  }
}

// A stop asked for during a long load or save ends it without a tree or archive.
TEST(Transporter, AStopEndsALongLoadOrSave) {
  auto root = std::make_unique<IDataMod>("Top");
  for (int i = 0; i < 50000; ++i) root->vAppendChild(new IDataBasicInt("n" + std::to_string(i)));
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, root.get());
  ASSERT_TRUE(serializer.getErrors().empty());
  int asked = 0;
  // Says yes on its first call and counts its calls. The serializer gets it only after the first
  // save, which has to run to its end to give the archive that is loaded below.
  const Transporter::StopCheck stopAtOnce = [&] { return ++asked > 0; };

  Transporter::ProjectDeserializer deserializer;
  deserializer.setStopCheck(stopAtOnce);
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  EXPECT_FALSE(back);
  ASSERT_EQ(deserializer.getErrors().size(), 1u);
  EXPECT_NE(deserializer.getErrors().front().find("stopped"), std::string::npos);
  EXPECT_EQ(asked, 1);

  VectorAdapter again;
  serializer.setStopCheck(stopAtOnce);
  serializer.saveToMemory(again, root.get());
  ASSERT_EQ(serializer.getErrors().size(), 1u);
  EXPECT_NE(serializer.getErrors().front().find("stopped"), std::string::npos);
  EXPECT_EQ(again.size(), 0u);
  // The load asked once and the save once. A higher count would mean that work had gone on after
  // the check said yes.
  EXPECT_EQ(asked, 2);
}

// Files of the first format kept their texts as they were, line ends and '%'
// included; they load as they always did.
TEST(Transporter, FilesOfTheFirstFormatStillLoad) {
  // The tree tag has no format attribute, as in the first format. There %41 stays as it is and
  // does not become A, and the CR LF comes back as one LF, where XML's own rule for attributes
  // would give a space.
  const std::string text =
      "<tree><node class=\"IDataMod\" name=\"M\"><node class=\"IDataBasicString\" name=\"s\" "
      "value=\"a%41\r\nb &amp; c\" options=\"NAME:Hide\"/><node class=\"IDataBasicInt\" name=\"i\" "
      "link=\"M.s\"/></node></tree>";
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
  ASSERT_TRUE(back);
  EXPECT_TRUE(deserializer.getErrors().empty());
  EXPECT_EQ(back->poGetIDataByPath("M.s")->oValueAsText(), "a%41\nb & c");
  EXPECT_EQ(back->poGetIDataByPath("M.s")->oGetOptions(), "NAME:Hide");
  EXPECT_EQ(back->poGetIDataByPath("M.i")->oGetDynamic(false), back->poGetIDataByPath("M.s"));
}

// ---- every class of the factory, with its whole content --------------------------

std::string points(const std::vector<IDataPointcloudXYZI::Point>& list) {
  std::ostringstream out;
  // Nine significant digits tell any two float values apart, so a coordinate that lost precision
  // on the way shows in the text.
  out.precision(9);
  for (const auto& p : list) out << p.x << "," << p.y << "," << p.z << "," << p.intensity << ";";
  return out.str();
}

// Writes value, limits and step when the node is a T, and returns whether it was one. For another
// class it writes nothing, so content can try one type after the other on the same stream.
template <typename T>
bool range(const IData* node, std::ostream& out) {
  const auto* n = dynamic_cast<const T*>(node);
  if (n == nullptr) return false;
  // Seventeen significant digits tell any two doubles apart; integers print the same with or
  // without this.
  out.precision(17);
  out << +n->value() << " [" << +n->minimum() << "," << +n->maximum() << "] step " << +n->step();
  return true;
}

// What a node holds, read through the classes' own accessors.
std::string content(const IData* node) {
  // The three number types share range and end the function early. The checks after them do not
  // exclude each other, so a node that matches several has each matching part written. A class
  // that none of them knows gives an empty text, and what it holds shows only in the lines of its
  // children.
  std::ostringstream out;
  if (range<IDataBasicInt>(node, out) || range<IDataBasicInt64>(node, out) ||
      range<IDataBasicDouble>(node, out)) {
    return out.str();
  }
  if (const auto* n = dynamic_cast<const IDataBasicBool*>(node)) out << n->value() << " " << n->text();
  if (const auto* n = dynamic_cast<const IDataBasicEnum*>(node)) {
    out << n->value() << " of";
    for (const auto& [value, name] : n->entries()) out << " " << value << "=" << name;
  }
  if (const auto* n = dynamic_cast<const IDataBasicString*>(node)) out << n->value();
  if (const auto* n = dynamic_cast<const IDataBinary*>(node)) {
    for (uint8_t b : n->bytes()) out << int{b} << ".";
  }
  if (const auto* n = dynamic_cast<const IDataImage*>(node)) out << "format " << n->s32PixelFormatSetting();
  if (const auto* n = dynamic_cast<const IDataImageChannel*>(node)) {
    out << n->s32GetChannelType() << " " << n->s32Width() << "x" << n->s32Height() << ":";
    for (uint8_t b : n->pixels()) out << int{b} << ".";
  }
  if (const auto* n = dynamic_cast<const IDataPointcloudXYZI*>(node)) {
    out << n->u32Width << "x" << n->u32Height << " " << points(n->points());
  }
  if (const auto* n = dynamic_cast<const IDataModThresh*>(node)) {
    out << n->s32TaughtX() << "," << n->s32TaughtY() << " x" << n->u32Teaches();
  }
  if (const auto* n = dynamic_cast<const IDataModPatternMatchPointcloud*>(node)) out << points(n->model());
  if (const auto* n = dynamic_cast<const IDataOcrFont*>(node)) {
    for (const auto& [code, glyph] : n->glyphs()) {
      out << code << ":" << int{glyph.width} << "x" << int{glyph.height} << "=";
      for (uint8_t b : glyph.pixels) out << int{b} << ".";
      out << ";";
    }
  }
  if (const auto* n = dynamic_cast<const IDataRegionSet*>(node)) {
    for (const auto& [geometry, operation] : n->operations()) out << geometry->oGetDescription() << " " << operation << ";";
  }
  // The const is cast away to call collection() through a plain pointer; the loop only reads the
  // cells.
  if (auto* n = dynamic_cast<IDataModSpreadSheet*>(const_cast<IData*>(node))) {
    for (const auto& [key, cell] : n->collection().cells()) {
      out << std::get<0>(key) << "/" << std::get<1>(key) << "/" << std::get<2>(key) << " " << cell.text() << " "
          << cell.u32TextColor() << " " << cell.u32FillColor() << " " << cell.bExport() << " "
          << cell.s64RowOffset() << " " << cell.s64ColumnOffset() << ";";
    }
  }
  return out.str();
}

// Every node: class, path, access, link, display settings and content, depth first.
void describeAll(const IData* node, std::vector<std::string>& out) {
  // Unlike describe, this recurses and builds the path of each node, so its cost grows with the
  // square of a chain's depth. It serves the class tree and chains of about 150 modules, while the
  // chain at the depth bound goes through describe.
  out.push_back(IData::oClassNameOf(*node) + " " + node->oGetPath() + " io" +
                std::to_string(node->eGetIoType()) + " link " +
                (node->bIsDynamic() ? node->oGetDynamic(false)->oGetPath() : "-") + " gui " +
                std::to_string(node->bGuiVisible()) + "/" + std::to_string(node->s32GuiLevel()) + "/" +
                std::to_string(node->bUseForColorMarking()) + " opt " + node->oGetOptions() + " | " +
                content(node));
  for (const IData* child : node->children()) describeAll(child, out);
}

// The first format as its first reader read it: the document whole
// (tinyxml2), each node element handed over with its attributes and its
// other child elements, each with its first text.
Transporter::Element elementOf(const tinyxml2::XMLElement& e, bool withNodes) {
  // withNodes is false for the node being opened: its child nodes are left out, since readWhole
  // hands them to the builder one by one. Inside a content element the copy goes on with true, so
  // whatever is nested there is kept, a node element included.
  Transporter::Element out(e.Name());
  for (const tinyxml2::XMLAttribute* a = e.FirstAttribute(); a != nullptr; a = a->Next()) {
    out.vAppendAttribute(a->Name(), a->Value());
  }
  if (const char* text = e.GetText()) out.vSetText(text);
  for (const auto* c = e.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (withNodes || std::strcmp(c->Name(), "node") != 0) out.appendChild(c->Name()) = elementOf(*c, true);
  }
  return out;
}

// Drives the builder depth first: open, then the child nodes in document order, then close with
// the same element. When open refuses a node, its children and its close are skipped, so each
// close belongs to an open that succeeded.
void readWhole(const tinyxml2::XMLElement& e, Transporter::TreeBuilder& builder) {
  const Transporter::Element element = elementOf(e, false);
  if (!builder.open(element)) return;
  for (const auto* c = e.FirstChildElement("node"); c != nullptr; c = c->NextSiblingElement("node")) {
    readWhole(*c, builder);
  }
  builder.close(element);
}

// The tree and the number of its errors; none without a tree.
std::pair<std::unique_ptr<IData>, std::size_t> readAsTheFirstReader(const std::string& text) {
  // A text that does not parse, has no tree element or has no node in it gives a null tree and a
  // count of 0. A caller therefore has to look at the tree before the count means anything.
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return {nullptr, 0};
  const tinyxml2::XMLElement* root = document.FirstChildElement("tree");
  const tinyxml2::XMLElement* top = root ? root->FirstChildElement("node") : nullptr;
  if (top == nullptr) return {nullptr, 0};
  std::vector<std::string> errors;
  std::unique_ptr<IData> tree;
  {
    // List and builder have a block of their own: the errors are counted after both are destroyed,
    // so whatever they add up to then is in the count. The tree is declared outside and outlives
    // them.
    Transporter::ErrorList list(errors);
    Transporter::TreeBuilder builder(Transporter::TextForm{false}, list);
    readWhole(*top, builder);
    tree.reset(builder.finish());
  }
  return {std::move(tree), errors.size()};
}

// Removes leftOut wherever it occurs, so that a module nested in others compares equal to the same
// module at the top: with m0.m1. left out, the path m0.m1.M.s becomes M.s. A null node gives an
// empty list, which no real node does, so a missing tree fails a comparison with a present one.
std::vector<std::string> describedAll(const IData* node, const std::string& leftOut = "") {
  std::vector<std::string> out;
  if (node != nullptr) describeAll(node, out);
  for (std::string& line : out) {
    // The search starts over after an erase, since the rest of the line has moved. The check for
    // an empty leftOut ends the loop at once; without it find would match the empty text at 0 for
    // ever.
    for (auto at = line.find(leftOut); !leftOut.empty() && at != std::string::npos; at = line.find(leftOut)) {
      line.erase(at, leftOut.size());
    }
  }
  return out;
}

using Fill = std::function<void(IData&)>;

// Turns a function on a T into one on an IData. The cast is to a reference, so a node of another
// class throws std::bad_cast and is not silently left unfilled.
template <typename T>
Fill as(std::function<void(T&)> f) {
  return [f](IData& node) { f(dynamic_cast<T&>(node)); };
}

// Gives each double below the node a value of its own.
void numberDoubles(IData& node, double& next) {
  // next goes through the recursion by reference, so the numbering runs on across the tree: from 0
  // the doubles get 1.25, 2.5, 3.75 and so on, values that binary holds exactly. Two coordinates
  // exchanged on the way through a file would then show.
  if (auto* d = dynamic_cast<IDataBasicDouble*>(&node)) d->setValue(next += 1.25);
  for (IData* child : node.children()) numberDoubles(*child, next);
}

// Makes an empty channel and then gives it type, size and pixels in one call. The buffer has width
// times height times the type's bytes per pixel, filled with seed, seed + 7, seed + 14 and so on,
// wrapping at 256. The caller has to append the channel to a node, since nothing here frees it.
IDataImageChannel* channel(int type, int width, int height, uint8_t seed) {
  auto* c = new IDataImageChannel("Channel", 0, 0, 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height * IDataImageChannel::s32BytesPerPixel(type)));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed + i * 7);
  EXPECT_TRUE(c->bAssign(type, width, height, pixels));
  return c;
}

// A content of its own for each class the factory makes; a class missing here
// fails the test below, so a new class cannot be saved without its content.
const std::map<std::string, Fill>& fills() {
  // Built once, on first use. The empty entries of the geometries leave their doubles to
  // numberDoubles, which runs over the whole tree later. The application needs its entry although
  // it is the root, because everyClassTree looks for the name here before it skips that class.
  static const std::map<std::string, Fill> table = {
      {"IDataBasicBool", as<IDataBasicBool>([](auto& n) {
         n.setValue(true);
         // An XML reader normalises a raw CR LF and takes an opening angle bracket as markup, so
         // this text comes back whole only if the writer escapes it.
         n.setText("pass\r\n100% <ok>");
       })},
      {"IDataBasicInt", as<IDataBasicInt>([](auto& n) {
         n.setMinimum(-5);
         n.setMaximum(100);
         n.setStep(3);
         n.setValue(42);
       })},
      {"IDataBasicInt64", as<IDataBasicInt64>([](auto& n) {
         // INT64_MAX - 1 is 9223372036854775806, which a double cannot hold: read through one it
         // would be rounded to 2 to the power 63. The step lies beyond 32 bits.
         n.setMinimum(INT64_MIN);
         n.setValue(INT64_MAX - 1);
         n.setStep(1000000000007);
       })},
      {"IDataBasicDouble", as<IDataBasicDouble>([](auto& n) {
         n.setMinimum(-1.5);
         n.setMaximum(1e300);
         n.setStep(0.1);
         n.setValue(0.1 + 0.2);
       })},
      {"IDataBasicEnum", as<IDataBasicEnum>([](auto& n) {
         n.vSetEntries({{0, "Off"}, {2, "Auto"}, {-7, "Far \"away\""}});
         n.setValue(2);
       })},
      {"IDataBasicString", as<IDataBasicString>([](auto& n) { n.assign("a \"q\" <x> &amp;\r\n\t%41\x01 end"); })},
      {"IDataBinary", as<IDataBinary>([](auto& n) {
         // The bytes run from 255 down to 0, so each byte value occurs once, zero included.
         std::vector<uint8_t> bytes(256);
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(255 - i);
         n.vSetBytes(bytes.data(), bytes.size());
       })},
      {"IDataImage", as<IDataImage>([](auto& n) {
         n.vSetPixelFormat(5);
         n.vAppendChild(channel(E_IMG_CHANNEL_BGRA, 3, 2, 11));
         n.vAppendChild(channel(E_IMG_CHANNEL_GREY8, 3, 2, 99));
       })},
      {"IDataImageChannel", as<IDataImageChannel>([](auto& n) {
         // Ten bytes for 5 x 2 pixels of one byte each, so the buffer fits the size exactly.
         std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
         EXPECT_TRUE(n.bAssign(E_IMG_CHANNEL_GREY, 5, 2, pixels));
       })},
      {"IDataDevComFtp", as<IDataDevComFtp>([](auto& n) {
         // The child was made by the class when the node was created; the fill only changes its
         // value. On loading, the saved value has to reach that child and not a second one beside
         // it, which would add a line to the description.
         dynamic_cast<IDataBasicString*>(n.poGetChildNamed(IDataDevComFtp::kBaseName))->assign("out");
       })},
      {"IDataDevComTcpIp", as<IDataDevComTcpIp>([](auto& n) {
         dynamic_cast<IDataBasicInt*>(n.poGetChildNamed(IDataDevComTcpIp::kPort))->setValue(4711);
       })},
      {"IDataDevComUdp", as<IDataDevComUdp>([](auto& n) {
         dynamic_cast<IDataBasicString*>(n.poGetChildNamed(IDataDevComUdp::kText))->assign("udp");
       })},
      {"IDataDevInput", as<IDataDevInput>([](auto& n) {
         auto* image = new IDataImage("Image");
         image->vAppendChild(channel(E_IMG_CHANNEL_BGRA, 2, 2, 1));
         n.vAppendChild(image);
       })},
      {"IDataGeoPoint", [](IData&) {}},
      {"IDataGeoLine", [](IData&) {}},
      {"IDataGeoCoordinate", [](IData&) {}},
      {"IDataGeoRectangle", [](IData&) {}},
      {"IDataGeoCircle", [](IData&) {}},
      {"IDataGeoArc", [](IData&) {}},
      {"IDataGeoBox", [](IData&) {}},
      {"IDataGeoPolygon", as<IDataGeoPolygon>([](auto& n) {
         n.assign({{1, 2, 3}, {4, 5, 6}, {-7, 8.5, 0}});
       })},
      {"IDataMod", as<IDataMod>([](auto& n) {
         // Two siblings share class and name.
         n.vAppendChild(new IDataBasicInt("Twin", E_IO_TYPE_INPUT, 1));
         // The twins share a path too, so after loading only their order, access and value tell
         // them apart.
         n.vAppendChild(new IDataBasicInt("Twin", E_IO_TYPE_RESULT, 2));
       })},
      {"IDataModApplication", [](IData&) {}},
      {"IDataModThresh", as<IDataModThresh>([](auto& n) {
         n.teach(3, 4);
         n.teach(30, 40);
       })},
      {"IDataModPatternMatchPointcloud", as<IDataModPatternMatchPointcloud>([](auto& n) {
         // The cloud is gone when this function ends, while content reads the model much later, so
         // the module has to hold points of its own.
         IDataPointcloudXYZI cloud;
         cloud.points() = {{1.5f, -2.25f, 3.0f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f}};
         EXPECT_TRUE(n.teach(cloud));
       })},
      {"IDataModOcr", as<IDataModOcr>([](auto& n) {
         // A glyph is its width, its height and then width times height pixels: 2 x 1 with 10 and
         // 200, then 1 x 2 with 0 and 255. The second code, 0x263A, does not fit in one byte.
         n.poGetFont()->vSetGlyphs({{65, {2, 1, {10, 200}}}, {0x263A, {1, 2, {0, 255}}}});
       })},
      {"IDataOcrFont", as<IDataOcrFont>([](auto& n) { n.vSetGlyphs({{48, {1, 1, {77}}}}); })},
      {"IDataModSpreadSheet", as<IDataModSpreadSheet>([](auto& n) {
         EXPECT_TRUE(n.vSetCell(0, 5, 7, "=A1+1", 0xFF112233u, 0x00445566u));
         // Table 3 is taken here, while the test of content that does not fit its node expects
         // table 4 to be refused.
         EXPECT_TRUE(n.vSetCell(3, 999, 99, "last\r\nline", 1, 2));
         EXPECT_TRUE(n.vExportCellByState(0, 5, 7, true));
         EXPECT_TRUE(n.offsetCellReferences(3, 999, 99, -4, 9));
       })},
      {"IDataRegionSet", as<IDataRegionSet>([](auto& n) {
         auto* circle = new IDataGeoCircle("Circle");
         // The circle is in the list twice, with operations 1 and 3 and the rectangle between
         // them. Both entries point to one object and not to a copy, and the order of the three
         // has to come back as well.
         n.vAppend(circle, 1);
         n.vAppend(new IDataGeoRectangle("Rectangle"), 2);
         n.vAppend(circle, 3);
       })},
      {"IDataPointcloudXYZI", as<IDataPointcloudXYZI>([](auto& n) {
         n.u32Width = 2;
         n.u32Height = 1;
         n.points() = {{1, 2, 3, 4}, {-1e-7f, 3.5e9f, 0, 1}};
       })},
  };
  return table;
}

// Files of the first format read as its first reader read them, the quirks
// of their texts included, and as deep as the current format may nest.
TEST(Transporter, FilesOfTheFirstFormatReadAsTheirFirstReaderReadThemAtAnyDepth) {
  struct Case {
    const char* what;
    std::string prolog, nodes, epilog;
  };
  // Both texts are left unfinished: a case adds its attributes or its content and closes the node
  // itself.
  const std::string str = "<node class=\"IDataBasicString\" name=\"s\" ";
  const std::string bin = "<node class=\"IDataBinary\" name=\"b\">";
  const Case cases[] = {
      {"line ends and tabs", "", str + "value=\"a\r\nb\n\rc\rd\ne\tf  g\r\r\"/>", ""},
      {"entities and references", "",
       str + "value=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#233;&#x20AC;&#x1F600;>\" options='x\"y'/>", ""},
      {"bytes of no encoding", "", "<node class=\"IDataBasicString\" name=\"Gr\xc3\xbcn\xe9\" value=\"\x01\x1f\x7f\xe9\xff\"/>",
       ""},
      {"a declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", str + "value=\"\xe9\xc3\xa9\"/>", ""},
      {"a Latin-1 value and name", "", "<node class=\"IDataBasicString\" name=\"Gr\xfcn\" value=\"caf\xe9 \xff\"/>", ""},
      {"Latin-1 before and after the tree", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- caf\xe9 -->\n",
       str + "value=\"caf\xe9\"/>", "<!-- caf\xe9 -->"},
      {"a byte-order mark", "\xEF\xBB\xBF", str + "value=\"caf\xc3\xa9\"/>", ""},
      {"a byte-order mark and a declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
       str + "value=\"caf\xe9\"/>", ""},
      {"attributes in any order, blanks around '='", "",
       "<node value = '5' io=\"1\"\n\tname=\"i\" class=\"IDataBasicInt\" max=\"9\" level=\"2\" visible=\"0\"/>", ""},
      {"comments, instructions and blanks about the nodes", "<!-- c -->\n<!DOCTYPE tree>\n",
       "\n  <!-- x -->\n" + str + "value=\"1\"/>\t\r\n", "\n<!-- after -->"},
      {"what follows the tree", "", str + "value=\"1\"/>", "<other a=\"&#x42;\"/><!-- and more -->"},
      {"no XML after the tree", "", str + "value=\"1\"/>", "</other> text <![CDATA[x]]><!DOCTYPE x><tree/>"},
      {"content texts", "",
       bin + "<bytes>AAE=</bytes></node>" + bin + "<bytes><!-- c -->AAE=</bytes></node>" + bin +
           "<bytes>&#65;AE=</bytes></node>" + bin + "<bytes>\n<![CDATA[AAE=]]></bytes></node>" + bin +
           "<bytes>AAE=<![CDATA[AAE=]]></bytes></node>" + bin + "<bytes>   </bytes></node>" + bin +
           "<bytes>AA<x/>E=</bytes></node>",
       ""},
      {"an enumeration's names", "",
       "<node class=\"IDataBasicEnum\" name=\"e\" value=\"2\"><entry value=\"1\" name=\"one &amp; a\"/>"
       "<entry value=\"2\" name=\"t\nwo\"/></node>",
       ""},
      {"content nested deeper than any class reads", "",
       bin + "<bytes>AAE=</bytes><a><b><c><d><e><f><g><h><i><j/></i></h></g></f></e></d></c></b></a></node>", ""},
  };
  // Builds 150 nested modules to put around a case: down holds the start tags of m0 to m149, up
  // the end tags, and leftOut the path from m0 to m149 with its last dot, which describedAll
  // removes again.
  std::string down, up, leftOut;
  for (int i = 0; i < 150; ++i) {
    down += "<node class=\"IDataMod\" name=\"m" + std::to_string(i) + "\">";
    up += "</node>";
    leftOut += "m" + std::to_string(i) + ".";
  }
  for (const Case& c : cases) {
    const std::string nodes = "<node class=\"IDataMod\" name=\"M\">" + c.nodes + "</node>";
    // The reference is read once, without the chain, and its tree and error count serve both
    // rounds below: the case at the top, then the same case 150 modules deep.
    const auto [expected, errors] = readAsTheFirstReader(c.prolog + "<tree>" + nodes + "</tree>" + c.epilog);
    ASSERT_TRUE(expected) << c.what;
    for (const std::string& around : {std::string(), down}) {
      const std::string text = c.prolog + "<tree>" + around + nodes + (around.empty() ? "" : up) + "</tree>" + c.epilog;
      Transporter::ProjectDeserializer deserializer;
      std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
      ASSERT_TRUE(back) << c.what << (deserializer.getErrors().empty() ? "" : ": " + deserializer.getErrors()[0]);
      EXPECT_EQ(deserializer.getErrors().size(), errors) << c.what;
      const IData* module = back.get();
      // Goes down to M by the last child of each module. It takes the last and not the first,
      // since a module has a child of its own ahead of those loaded into it. If M is not found,
      // the pointer ends as null and the comparison fails on an empty list.
      while (module != nullptr && module->oGetDescription() != "M") {
        module = module->children().empty() ? nullptr : module->children().back();
      }
      EXPECT_EQ(describedAll(module, leftOut), describedAll(expected.get())) << c.what << ", " << around.size();
      // What was taken is saved in the streamed format and reads back the same.
      VectorAdapter saved;
      Transporter::ProjectSerializer serializer;
      serializer.saveToMemory(saved, back.get());
      std::unique_ptr<IData> again(deserializer.loadFromMemory(saved));
      EXPECT_TRUE(again) << c.what << (deserializer.getErrors().empty() ? "" : ": " + deserializer.getErrors()[0]);
      if (again) {
        EXPECT_EQ(describedAll(again.get()), describedAll(back.get())) << c.what;
      }
    }
  }
  // Nothing after the tree's end tag is read, not even what the first reader
  // refused there, so that every file this reader took loads again.
  const std::string garbageAfter = "<tree><node class=\"IDataMod\" name=\"M\"/></tree>x <";
  EXPECT_FALSE(readAsTheFirstReader(garbageAfter).first);
  Transporter::ProjectDeserializer deserializer;
  EXPECT_TRUE(std::unique_ptr<IData>(deserializer.loadFromMemory(*archiveOf(garbageAfter))));
  // What the first reader refused stays refused.
  for (const std::string& refused :
       {str + "value=\"1\" value=\"2\"/>", str + "value=\"1\">", std::string("<node class=\"IDataMod\"/>")}) {
    // The first of the refused nodes repeats an attribute, the second is never closed, and the
    // third has no name.
    const std::string text = "<tree><node class=\"IDataMod\" name=\"M\">" + refused + "</node></tree>";
    const auto [expected, errors] = readAsTheFirstReader(text);
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
    // The first reader refuses in two ways: a document that does not parse gives no tree, while
    // the module without a name is well-formed XML and only adds an error.
    EXPECT_TRUE(expected == nullptr || errors > 0) << refused;
    EXPECT_FALSE(deserializer.getErrors().empty()) << refused;
  }
}

// Bytes before the <tree> tag that one format refuses leave the file to the
// other; one that neither reads is refused with the first error.
TEST(Transporter, WhatComesBeforeTheTreeTagDoesNotTellTheFormat) {
  // The byte e9 is not valid UTF-8 where it stands, on the second line, which is the line that the
  // expected errors name.
  const std::string prolog = "<?xml version=\"1.0\"?>\n<!-- caf\xe9 -->\n";
  // Starts just after the tag's name, so that a case can put a format attribute in between.
  const std::string top = "><node class=\"IDataMod\" name=\"M\"/></tree>";
  const struct {
    std::string text;
    const char* error;  // null: taken
  } cases[] = {
      {prolog + "<tree" + top, nullptr},
      {prolog + "<tree format=\"2\"" + top, "tree.xml: not well-formed (invalid token) at line 2"},
      {"\xe9<tree" + top, "tree.xml: not well-formed (invalid token) at line 1"},
      {prolog, "tree.xml: not well-formed (invalid token) at line 2"},
      {"", "tree.xml: no element found at line 1"},
      {"<other/>", "tree.xml holds no tree"},
  };
  for (const auto& c : cases) {
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(c.text)));
    EXPECT_EQ(back == nullptr, c.error != nullptr) << c.text;
    EXPECT_EQ(deserializer.getErrors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
        << c.text;
  }
}

// A fault that every node of a file repeats is listed a few times, then counted.
TEST(Transporter, AFaultOfManyNodesIsListedAFewTimesThenCounted) {
  std::string text = "<tree format=\"2\"><node class=\"IDataMod\" name=\"M\">";
  for (int i = 0; i < 100'000; ++i) text += "<node/>";
  for (int i = 0; i < 20; ++i) text += "<node class=\"NoSuchClass\" name=\"n\"/>";
  text += "<node class=\"IDataBasicInt\" name=\"one\"/></node></tree>";
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
  ASSERT_TRUE(back);
  // The one good node comes after 100,020 bad ones and still has to be loaded.
  EXPECT_NE(back->poGetIDataByPath("M.one"), nullptr);
  const std::vector<std::string>& errors = deserializer.getErrors();
  const std::size_t kept = Transporter::ErrorList::kKeptPerFault;
  ASSERT_EQ(errors.size(), 2 * (kept + 1));
  EXPECT_EQ(errors[0], "node without class or name left out");
  EXPECT_EQ(errors[kept], "node of an unknown class left out: NoSuchClass");
  EXPECT_NE(errors[2 * kept].find(std::to_string(100'000 - kept) + " more nodes without class or name"),
            std::string::npos) << errors[2 * kept];
  EXPECT_NE(errors[2 * kept + 1].find(std::to_string(20 - kept) + " more nodes of an unknown class"),
            std::string::npos) << errors[2 * kept + 1];
}

// A tree holding a node of every class the factory knows, each with its content.
std::unique_ptr<IData> everyClassTree() {
  // Comes before the known names are asked for, so that the spreadsheet is among them and the
  // factory can make one.
  IDataModSpreadSheet::bRegister();
  auto root = std::make_unique<IDataModApplication>();
  root->poGetStringNode(IDataModApplication::kVersionName)->assign("2.6");
  for (const std::string& name : IData::oKnownClassNames()) {
    if (fills().count(name) != 1u) {
      // ADD_FAILURE marks the test as failed and goes on, so one run names all classes that lack
      // content. The ASSERT macros cannot stand here, as they return without a value.
      ADD_FAILURE() << name << " has no content in this test";
      continue;
    }
    if (name == "IDataModApplication") continue;  // the root
    IData* node = IData::poCreateIData(name);
    if (node == nullptr) {
      ADD_FAILURE() << name;
      continue;
    }
    // The class is part of the node's name, so the paths below can pick a node by its class.
    node->oSetDescription("Node " + name);
    root->vAppendChild(node);
    fills().at(name)(*node);
  }
  double next = 0;
  // Runs after the fills and over the whole tree, so a double whose value a fill has set gets its
  // number here in place of that value. Limits and steps stay as the fill left them.
  numberDoubles(*root, next);
  // Display settings, options and links of the base.
  IData* level = root->poGetIDataByPath("Module Application.Node IDataBasicInt");
  level->vSetGuiVisible(false, 3);
  level->vSetUseForColorMarking(true, false);
  level->vSetOptions("NAME:Hide%");
  // Links are made after the loop, when both ends exist, so the order in which the factory lists
  // its classes does not matter.
  root->poGetIDataByPath("Module Application.Node IDataMod.Twin")->vSetDynamic(level);
  root->poGetIDataByPath("Module Application.Node IDataGeoPoint.X")
      ->vSetDynamic(root->poGetIDataByPath("Module Application.Node IDataBasicDouble"));
  // A plain node placed before a child its parent's constructor made.
  root->poGetIDataByPath("Module Application.Node IDataDevComUdp.Text")
      ->vInsert(new IDataBasicString("Before", E_IO_TYPE_INPUT, "b"), true);
  return root;
}

TEST(Transporter, EveryClassOfTheFactoryComesBackAsItselfWithItsWholeContent) {
  std::unique_ptr<IData> root = everyClassTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, root.get());
  ASSERT_TRUE(serializer.getErrors().empty()) << serializer.getErrors().front();
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  // front() is evaluated only when the expectation fails, and then the list holds at least one
  // error.
  EXPECT_TRUE(deserializer.getErrors().empty()) << deserializer.getErrors().front();
  EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 0);
  std::vector<std::string> before, after;
  describeAll(root.get(), before);
  describeAll(back.get(), after);
  // Equal sizes keep the index below inside both lists. Comparing line by line then makes a
  // failure show the node and the setting that differ.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
  // The loaded spreadsheet is one: it takes an edit.
  auto* sheet = dynamic_cast<IDataModSpreadSheet*>(
      back->poGetIDataByPath("Module Application.Node IDataModSpreadSheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->vSetCell(1, 0, 0, "x", 0, 0));
}

// "tree.xml" as this library wrote it before its writer streamed: a save of the
// same tree must give the same bytes, so older readers keep reading new files.
TEST(Transporter, TheSavedTreeHasTheBytesOfTheFormatBefore) {
  // The stored file depends on everyClassTree: a new class in the factory, a changed fill or
  // another numbering of the doubles changes the saved bytes, and every-class-tree.xml has to
  // change with it.
  std::unique_ptr<IData> root = everyClassTree();
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, root.get());
  VectorAdapter xml;
  ASSERT_TRUE(Archive::Archiver(static_cast<const ContainerAdapter&>(content), 0).extract(xml, Transporter::kTreeMember));
  const std::string saved(xml.data(), xml.data() + xml.size());
  // The stored file is found beside this source through __FILE__, so the test needs the source
  // tree when it runs.
  std::string golden = __FILE__;
  golden = golden.substr(0, golden.rfind('/')) + "/every-class-tree.xml";
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The sizes are compared apart, so a failure gives two numbers; the texts are compared as one
  // bool and are not printed.
  EXPECT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(saved == expected);
}

// Names may hold dots: a link's path is matched by trying each name it may
// start with, and going back when the rest does not follow below it.
TEST(Transporter, ALinkThroughNamesWithDotsComesBackToItsNode) {
  // The path to the target is Top.a.b.c. The module a comes first and has a child b, but that one
  // holds no c, so this way leads nowhere; the module a.b with its child c is the right one.
  auto root = std::make_unique<IDataMod>("Top");
  auto* a = new IDataMod("a");
  auto* ab = new IDataMod("a.b");
  root->vAppendChild(a);
  root->vAppendChild(ab);
  a->vAppendChild(new IDataBasicInt("b", E_IO_TYPE_RESULT, 1));
  auto* target = new IDataBasicInt("c", E_IO_TYPE_RESULT, 2);
  ab->vAppendChild(target);
  auto* linked = new IDataBasicInt("Linked", E_IO_TYPE_LINKABLE_INPUT);
  root->vAppendChild(linked);
  linked->vSetDynamic(target);
  VectorAdapter content;
  Transporter::ProjectSerializer serializer;
  serializer.saveToMemory(content, root.get());
  Transporter::ProjectDeserializer deserializer;
  std::unique_ptr<IData> back(deserializer.loadFromMemory(content));
  ASSERT_TRUE(back);
  EXPECT_TRUE(deserializer.getErrors().empty());
  const IData* link = back->children().back();
  ASSERT_TRUE(link->bIsDynamic());
  // Index 2 is the module a.b: a module has a child of its own at index 0, a follows at 1, and the
  // linked node comes last.
  EXPECT_EQ(link->oGetDynamic(false), back->children()[2]->children().back());
}

// A chain of `levels` nodes of `type`, the top counted, whose last node carries `content`.
std::string chainText(std::size_t levels, const std::string& content = std::string(),
                      const char* type = "IDataBasicInt") {
  // Writes the start tags of c0, c1 and so on, then the content, then as many end tags, so the
  // content sits inside the deepest node. With 2 levels and content X the order is c0, c1, X, end,
  // end.
  std::string text = "<tree format=\"2\">";
  for (std::size_t i = 0; i < levels; ++i) {
    text += std::string("<node class=\"") + type + "\" name=\"c" + std::to_string(i) + "\">";
  }
  text += content;
  for (std::size_t i = 0; i < levels; ++i) text += "</node>";
  return text + "</tree>";
}

// The deepest tree the device takes, and one level or one content element
// more, which is refused whole (a deeper tree would overflow the stack of the
// walks that recurse over it).
TEST(Transporter, ATreeDeeperThanTheBoundIsRefusedWhole) {
  // Eight elements, one inside the other, are the deepest content that is taken; the last case
  // wraps a ninth around them.
  const std::string nested = "<a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a>";
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // null: the tree loads
    std::size_t levels;
  };
  // The levels are counted with the top node included, so a lone node gives 1. A refused text
  // leaves no tree to count, and its 0 is not looked at.
  const Case cases[] = {
      {"a chain at the bound", chainText(TreeDepth::kMaxLevels), nullptr, TreeDepth::kMaxLevels},
      {"a chain one level deeper", chainText(TreeDepth::kMaxLevels + 1), "nested deeper than", 0},
      {"content eight elements deep", chainText(1, nested), nullptr, 1},
      {"content nine elements deep", chainText(1, "<a>" + nested + "</a>"), "content nested deeper than", 0},
  };
  for (const Case& c : cases) {
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(c.text)));
    if (c.error == nullptr) {
      ASSERT_TRUE(back) << c.what << ": " << deserializer.getErrors().front();
      EXPECT_EQ(TreeDepth::uLevelsBelow(*back), c.levels) << c.what;
      continue;
    }
    EXPECT_FALSE(back) << c.what;
    ASSERT_EQ(deserializer.getErrors().size(), 1u) << c.what;
    const std::string& error = deserializer.getErrors().front();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Runs `work` on a thread of a 512 KiB stack, as a small board gives its threads.
void onSmallStack(const std::function<void()>& work) {
  // The thread gets a pointer to the caller's function object, which stays alive because
  // pthread_join waits for the end of the thread. When an ASSERT fails here, only this function
  // returns and the caller goes on, so the caller has to notice by itself that the work did not
  // run.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  // A lambda that captures nothing converts to the plain function pointer that pthread_create
  // takes, so the work has to come in through the argument.
  auto run = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  // The attributes can go as soon as the thread is made, since it no longer uses them.
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

// What a deep tree meets on the device, on a small stack: a chain one level
// over the bound is refused (the half-built chain torn down), one at the bound
// is read, run, copied, looked up, saved, replaced by its saved form and torn
// down. Each class's run has frames of its own size, and the children a class
// makes itself count as levels.
TEST(Transporter, ATreeAtTheBoundLivesItsWholeLifeOnASmallStack) {
  for (const char* type : {"IDataBasicInt", "IDataMod", "IDataDevComFtp", "IDataDevInput", "IDataImage"}) {
    std::unique_ptr<IData> fresh(IData::poCreateIData(type));
    ASSERT_TRUE(fresh) << type;
    // Leaves room for the children that the last node of the chain makes itself. A class without
    // any counts 1 level and gets a chain of kMaxLevels; one that counts 3 gets kMaxLevels - 2,
    // and its own children then end exactly at the bound.
    const std::size_t chain = TreeDepth::kMaxLevels + 1 - TreeDepth::uLevelsBelow(*fresh);
    // The thread only sets these values and the test reads them after the join, so no lock is
    // needed and the checks take no room on the small stack. They start as false, so an early
    // return or a thread that did not start fails the checks.
    struct {
      bool refused = false, loaded = false, copied = false, found = false, saved = false, replaced = false;
      std::size_t levels = 0;
    } seen;
    onSmallStack([&] {
      Transporter::ProjectDeserializer deserializer;
      std::unique_ptr<IData> over(deserializer.loadFromMemory(*archiveOf(chainText(chain + 1, "", type))));
      seen.refused = over == nullptr;
      // The same deserializer is used again after the refusal, so a refused load must leave it fit
      // for the next one.
      std::unique_ptr<IData> tree(deserializer.loadFromMemory(*archiveOf(chainText(chain, "", type))));
      if (!tree) return;
      seen.loaded = true;
      tree->vRun(IData::kRunModeNormal);
      tree->vPostRun(IData::kRunModeNormal);
      tree->vChanged(IData::kRunModeNormal);
      std::unique_ptr<IData> copy(tree->poCopy());
      seen.copied = copy && TreeDepth::uLevelsBelow(*copy) == TreeDepth::kMaxLevels;
      std::string deepest = "c0";
      for (std::size_t i = 1; i < chain; ++i) deepest += ".c" + std::to_string(i);
      IData* last = tree->poGetIDataByPath(deepest);
      // uLevelsTo counts from the top down to the node, both included, and so gives chain and not
      // kMaxLevels: the children that the class makes lie below the last named node.
      seen.found = last != nullptr && TreeDepth::uLevelsTo(*last) == chain;
      VectorAdapter archive;
      Transporter::ProjectSerializer serializer;
      serializer.saveToMemory(archive, tree.get());
      seen.saved = serializer.getErrors().empty();
      std::unique_ptr<IData> next(deserializer.loadFromMemory(archive));
      seen.replaced = next != nullptr;
      // The move destroys the old tree here, on the small stack, when the new one is already
      // whole. The copy and the tree that is left are torn down on the same stack when the lambda
      // returns.
      tree = std::move(next);
      seen.levels = tree ? TreeDepth::uLevelsBelow(*tree) : 0;
    });
    EXPECT_TRUE(seen.refused) << type;
    EXPECT_TRUE(seen.loaded) << type;
    EXPECT_TRUE(seen.copied) << type;
    EXPECT_TRUE(seen.found) << type;
    EXPECT_TRUE(seen.saved) << type;
    EXPECT_TRUE(seen.replaced) << type;
    EXPECT_EQ(seen.levels, TreeDepth::kMaxLevels) << type;
  }
}

TEST(Transporter, ContentThatDoesNotFitItsNodeIsAnErrorAndTheRestIsKept) {
  // Each text is well-formed XML whose content does not suit its node. 4294967296 is 2 to the
  // power 32, one more than 32 bits hold; cut to 32 bits it would be 0 and pass as a number. 12x
  // begins with a number, so the reader has to check the text to its end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<node class=\"IDataBasicInt\" name=\"i\" value=\"12x\"/>", "bad number"},
      {"<node class=\"IDataBasicInt\" name=\"i\" value=\"4294967296\"/>", "bad number"},
      {"<node class=\"IDataImageChannel\" name=\"c\" type=\"1\" width=\"2\" height=\"2\"><pixels>AAE=</pixels></node>",
       "do not fill"},
      {"<node class=\"IDataBinary\" name=\"b\"><bytes>A*==</bytes></node>", "bad bytes"},
      {"<node class=\"IDataOcrFont\" name=\"f\"><font>AAE=</font></node>", "no font file"},
      {"<node class=\"IDataModSpreadSheet\" name=\"s\"><cell table=\"4\" row=\"0\" column=\"0\"/></node>",
       "outside the tables"},
      {"<node class=\"IDataRegionSet\" name=\"r\"><operation child=\"0\" value=\"1\"/></node>",
       "missing geometry"},
  };
  IDataModSpreadSheet::bRegister();
  for (const auto& [inner, error] : cases) {
    // The node named kept follows the faulty one, so finding it shows that reading went on past
    // the fault.
    const std::string text = "<tree format=\"2\"><node class=\"IDataMod\" name=\"M\">" + inner +
                             "<node class=\"IDataBasicString\" name=\"kept\" value=\"yes\"/></node></tree>";
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(text)));
    ASSERT_TRUE(back) << inner;
    ASSERT_EQ(deserializer.getErrors().size(), 1u) << inner;
    EXPECT_NE(deserializer.getErrors().front().find(error), std::string::npos) << deserializer.getErrors().front();
    EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 1);
    EXPECT_EQ(back->poGetIDataByPath("M.kept")->oValueAsText(), "yes");
  }
}


// The bound is on what a tree becomes once built and saved: module siblings
// of a few bytes each take a child of their own, and the application's file
// name is counted empty, whatever the tree came with.
TEST(Transporter, ATreeIsTakenOnlyWhenItsSavedFormFitsTheBound) {
  const std::string name(300, 'n');
  std::string modules;
  for (int i = 0; i < 50; ++i) modules += "<node class=\"IDataMod\" name=\"m\"/>";
  const auto treeNamed = [&](const std::string& file) {
    return "<tree format=\"2\"><node class=\"IDataModApplication\" name=\"Module Application\">"
           "<node class=\"IDataBasicString\" name=\"File Name\" value=\"" + file + "\"/>" + modules +
           "</node></tree>";
  };
  std::size_t beside = 0;  // the saved bytes with an empty file name
  {
    Transporter::ProjectDeserializer deserializer;
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(treeNamed(""))));
    ASSERT_TRUE(back && deserializer.getErrors().empty());
    // The count takes the file name as empty. It is empty here, so the count has to equal the size
    // of the member that a real save writes, which is checked below.
    beside = Transporter::savedTreeBytes(back.get());
    VectorAdapter saved;
    Transporter::ProjectSerializer serializer;
    serializer.saveToMemory(saved, back.get());
    VectorAdapter text;
    Archive::Archiver(static_cast<const ContainerAdapter&>(saved), 0).extract(text, Transporter::kTreeMember);
    EXPECT_EQ(text.size(), beside);
    // The 50 modules are written in the text as bare tags but saved with the child each one makes,
    // which adds more than 60 bytes per module on average.
    EXPECT_GT(beside, treeNamed("").size() + 50 * 60);  // the modules grew when built
  }
  // The default bound stays below the member's limit by the room for a file name, since the count
  // leaves the name out.
  EXPECT_EQ(Transporter::ProjectDeserializer().savedBytesBound(),
            Archive::kProjectBounds.memberBytes - Transporter::kFileNameRoom);
  // The edge lies exactly at the counted size: equal is taken, one byte less is not. The 300
  // letters of the name change neither answer.
  const struct {
    uint64_t bound;
    std::string file;
    bool taken;
  } cases[] = {
      {beside, "", true},        {beside - 1, "", false},
      {beside, name, true},      {beside - 1, name, false},
      {beside + 1000, "", true}, {1, "", false},
  };
  for (const auto& c : cases) {
    Transporter::ProjectDeserializer deserializer;
    deserializer.setSavedBytesBound(c.bound);
    std::unique_ptr<IData> back(deserializer.loadFromMemory(*archiveOf(treeNamed(c.file))));
    // A tree over the bound is still returned; the error and the status of 1 are what tell the
    // caller that it does not fit.
    ASSERT_TRUE(back);
    EXPECT_EQ(deserializer.getErrors().empty(), c.taken) << c.bound << " " << c.file.size();
    if (!c.taken) {
      EXPECT_NE(deserializer.getErrors().front().find("saved as " + std::to_string(beside) + " bytes"),
                std::string::npos)
          << deserializer.getErrors().front();
      EXPECT_EQ(deserializer.getProjectCompatibilityStatus(), 1);
    }
    // The name the tree came with is kept.
    auto* application = dynamic_cast<IDataModApplication*>(back.get());
    EXPECT_EQ(application->poGetStringNode(IDataModApplication::kFileNameName)->value(), c.file);
  }
}

}  // namespace
