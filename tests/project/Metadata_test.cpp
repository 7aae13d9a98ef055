/*
 * Exercises the model of a project's metadata by the XML it writes. A model starts new or is
 * filled by fromXmlData, is changed by its setters, and is then turned back into bytes and
 * searched or parsed with tinyxml2. The tests separate three starting points: a new model, whose
 * fields are all filled; a loaded one, where existing values are mostly kept; and unusable input,
 * which is replaced by a new structure.
 */
#include "project/Metadata.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <regex>
#include <string>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
std::string textOf(Metadata& model) {
  std::vector<uint8_t> bytes;
  model.toXmlData(bytes);
  return {bytes.begin(), bytes.end()};
}

// Gives the names in document order. Text that does not parse or has another root gives an empty
// list, which then fails the comparison with kChildren.
std::vector<std::string> childrenOf(const std::string& xml) {
  tinyxml2::XMLDocument document;
  std::vector<std::string> names;
  if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS) return names;
  const tinyxml2::XMLElement* meta = document.FirstChildElement("meta");
  for (auto* e = meta ? meta->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    names.push_back(e->Name());
  }
  return names;
}

// The comparison is element by element, so the order is checked as well as the names.
const std::vector<std::string> kChildren = {"version", "title",  "creator",  "createdDate",
                                            "author",  "date",   "category", "category-icon"};

TEST(Metadata, ANewModelWritesTheDeclarationAndEightEmptyChildren) {
  Metadata model;
  const std::string xml = textOf(model);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);
  EXPECT_EQ(childrenOf(xml), kChildren);
  EXPECT_NE(xml.find("<version/>"), std::string::npos);
}

TEST(Metadata, TheFirstSaveOfANewModelFillsCreatorAndCreation) {
  Metadata model;
  model.updateCreatorAndAuthor("ann");
  model.updateTimestampsBeforeSaving();
  const std::string xml = textOf(model);
  tinyxml2::XMLDocument d;
  ASSERT_EQ(d.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
  const auto* meta = d.FirstChildElement("meta");
  EXPECT_STREQ(meta->FirstChildElement("creator")->GetText(), "ann");
  EXPECT_STREQ(meta->FirstChildElement("author")->GetText(), "ann");
  const std::string date = meta->FirstChildElement("date")->GetText();
  // Both dates come from the same moment; reading the clock twice could make them differ by
  // microseconds.
  EXPECT_EQ(date, meta->FirstChildElement("createdDate")->GetText());
  // The fraction is optional because a time with zero microseconds is written without one.
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?)"))) << date;
}

TEST(Metadata, ALoadedModelChangesOnlyAuthorDateAndVersion) {
  Metadata model;
  // The values are chosen to be traceable: "bob" stands as both creator and author, "d" is no
  // timestamp a save would write, and <custom> is an element the model does not create itself.
  model.fromXmlData(bytesOf(
      "<meta><version>1</version><title>Keep</title><creator>bob</creator>"
      "<createdDate>2019-01-01T00:00:00</createdDate><author>bob</author><date>d</date>"
      "<custom>x</custom></meta>"));
  EXPECT_EQ(model.getAuthor(), "bob");
  model.updateCreatorAndAuthor("ann");
  model.setVersion("2");
  model.setTitleIfNotExistent("Other");
  model.updateTimestampsBeforeSaving();
  const std::string xml = textOf(model);
  EXPECT_NE(xml.find("<creator>bob</creator>"), std::string::npos);
  EXPECT_NE(xml.find("<createdDate>2019-01-01T00:00:00</createdDate>"), std::string::npos);
  EXPECT_NE(xml.find("<title>Keep</title>"), std::string::npos);
  EXPECT_NE(xml.find("<custom>x</custom>"), std::string::npos);
  EXPECT_NE(xml.find("<author>ann</author>"), std::string::npos);
  EXPECT_NE(xml.find("<version>2</version>"), std::string::npos);
  // The new date is not known in advance, so the test only checks that the old one is gone.
  EXPECT_EQ(xml.find("<date>d</date>"), std::string::npos);
}

TEST(Metadata, TitlesAreFilledOnlyWhereAnEmptyTitleStands) {
  Metadata empty;
  empty.fromXmlData(bytesOf("<meta><title/></meta>"));
  empty.setTitleIfNotExistent("T");
  EXPECT_NE(textOf(empty).find("<title>T</title>"), std::string::npos);
  Metadata none;
  // Without a <title> element none is added, whereas the empty one above is filled.
  none.fromXmlData(bytesOf("<meta><author/></meta>"));
  none.setTitleIfNotExistent("T");
  EXPECT_EQ(textOf(none).find("title"), std::string::npos);
  EXPECT_EQ(none.getAuthor(), "");
}

TEST(Metadata, AMissingOrCorruptFileIsRebuiltAtTheNextWrite) {
  // No bytes at all, XML that does not parse, and sound XML with the wrong root all have to end
  // the same way.
  for (const char* input : {"", "<meta><unclosed>", "<other/>"}) {
    Metadata model;
    model.fromXmlData(bytesOf(input));
    model.updateCreatorAndAuthor("ann");
    model.setVersion("3");
    const std::string xml = textOf(model);
    EXPECT_EQ(childrenOf(xml), kChildren) << input;
    // The author set before the write must survive the rebuilding.
    EXPECT_NE(xml.find("<author>ann</author>"), std::string::npos) << input;
  }
}

TEST(Metadata, TimestampsShowMicrosecondsOnlyWhenThereAreSome) {
  // 1554105903 is 29103 seconds after midnight UTC on 2019-04-01, which is 8 h, 5 min and 3 s, so
  // the result is UTC and not local time.
  EXPECT_EQ(isoTimestamp(1554105903, 0), "2019-04-01T08:05:03");
  // The fraction is padded to six digits; without the zeros, 7 microseconds would read as seven
  // tenths.
  EXPECT_EQ(isoTimestamp(1554105903, 7), "2019-04-01T08:05:03.000007");
  EXPECT_EQ(isoTimestamp(1554105903, 250), "2019-04-01T08:05:03.000250");
}

}  // namespace
