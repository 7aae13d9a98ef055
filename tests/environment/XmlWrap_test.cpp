/*
 * Checks the XmlWrap helpers over tinyxml2, on disk and in memory. The XmlWrapFiles fixture gives
 * each file test a folder of its own, in which a save must either replace the target completely or
 * fail with -1 and leave it as it was. The other tests build or parse small documents and check
 * appending, printing, attribute reading and the search for an element by name.
 */
#include "environment/XmlWrap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

#include "tests/utils/TextFiles.h"

namespace fs = boost::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

class XmlWrapFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / fs::unique_path("xmlwrap-%%%%%%%%");
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(XmlWrapFiles, SaveToFileReplacesTheTargetWithThePrintedDocument) {
  const fs::path target = folder / "a.xml";
  std::ofstream(target.string()) << "old";
  XMLDocument doc;
  doc.InsertEndChild(doc.NewElement("Root"))->InsertEndChild(doc.NewElement("Child"));
  ASSERT_EQ(XmlWrap::saveToFile(doc, target.string()), 0);
  EXPECT_EQ(readText(target), "<Root>\n    <Child/>\n</Root>\n");
  // The text is first written to "a.xml.new"; after a successful save that name must be gone.
  EXPECT_FALSE(fs::exists(folder / "a.xml.new"));
}

TEST_F(XmlWrapFiles, SaveToFileIntoAMissingFolderFails) {
  XMLDocument doc;
  doc.InsertEndChild(doc.NewElement("Root"));
  EXPECT_EQ(XmlWrap::saveToFile(doc, (folder / "missing" / "a.xml").string()), -1);
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(XmlWrapFiles, AFailedSaveKeepsTheTarget) {
  const fs::path target = folder / "a.xml";
  std::ofstream(target.string()) << "old";
  fs::create_directory(folder / "a.xml.new");  // the temporary file cannot be written
  XMLDocument doc;
  doc.InsertEndChild(doc.NewElement("Root"));
  EXPECT_EQ(XmlWrap::saveToFile(doc, target.string()), -1);
  EXPECT_EQ(readText(target), "old");
}

TEST(XmlWrap, SaveElementAppendsAnEmptyElement) {
  XMLDocument doc;
  XMLElement* root = XmlWrap::saveElement(doc, "Root");
  ASSERT_NE(root, nullptr);
  XmlWrap::saveElement(*root, "A");
  XMLElement* b = XmlWrap::saveElement(*root, "B");
  EXPECT_EQ(root->LastChildElement(), b);
  EXPECT_EQ(b->GetText(), nullptr);
  EXPECT_EQ(XmlWrap::print(doc), "<Root>\n    <A/>\n    <B/>\n</Root>\n");
}

TEST(XmlWrap, GetAttributeReportsAbsence) {
  XMLDocument doc;
  doc.Parse("<E a=\"1\" empty=\"\"/>");
  // The old content shows that the output is written in each case: "1" for a value, and an empty
  // string both for an empty and for an absent attribute. Only the return value, 0 or -1, tells
  // the last two apart.
  std::string out = "stale";
  EXPECT_EQ(XmlWrap::getAttribute(doc.RootElement(), "a", out), 0);
  EXPECT_EQ(out, "1");
  EXPECT_EQ(XmlWrap::getAttribute(doc.RootElement(), "empty", out), 0);
  EXPECT_EQ(out, "");
  out = "stale";
  EXPECT_EQ(XmlWrap::getAttribute(doc.RootElement(), "b", out), -1);
  EXPECT_EQ(out, "");
}

TEST(XmlWrap, GetFirstElementByNameWalksInDocumentOrder) {
  XMLDocument doc;
  // The search goes depth first: X 1 inside A comes before X 2 in the nested B, and before X 3
  // although that is a direct child of the root. Names are case-sensitive, so "x" finds nothing.
  doc.Parse("<R><A><X id=\"1\"/><B><X id=\"2\"/></B></A><C><D id=\"d\"/></C><X id=\"3\"/></R>");
  struct Case {
    const char* name;
    const char* id;  // null: no element
  };
  EXPECT_EQ(XmlWrap::getFirstElementByName(doc, "R"), doc.RootElement());
  for (const Case& c : {Case{"X", "1"}, Case{"D", "d"}, Case{"x", nullptr}, Case{"Missing", nullptr}}) {
    SCOPED_TRACE(c.name);
    XMLElement* found = XmlWrap::getFirstElementByName(doc, c.name);
    if (c.id) {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->Attribute("id"), c.id);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
}

TEST(XmlWrap, GetFirstElementByNameAfterADeepBranch) {
  XMLDocument doc;
  // From C, the deepest element, the search has to climb through B to A before it finds a next
  // sibling, Z.
  doc.Parse("<R><A><B><C/></B></A><Z/></R>");
  EXPECT_STREQ(XmlWrap::getFirstElementByName(doc, "Z")->Name(), "Z");
}

}  // namespace
