/*
 * Tests the list of recorded samples per device, both through direct calls and through its XML
 * form. Most cases fill a list, change it by position or by parsing XML, and compare a copy taken
 * with devices(). Ids, file numbers and positions are separate values here, and several
 * expectations depend on which of them an operation uses. The last test feeds oversized chunk
 * counts and watches both the resulting sizes and the memory of the process.
 */
#include "project/TeachPlusFilter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

namespace {

using Data = TeachPlusFilter::Data;
namespace fs = boost::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A first device "cam" with records of these ids, files numbered 0.. in order.
void fill(TeachPlusFilter& list, std::vector<int> ids) {
  // The id comes from the caller but the file number from the loop index, so ids {0, 2, 3} get
  // files 0, 1 and 2.
  for (size_t i = 0; i < ids.size(); ++i) {
    list.addRecord("cam", static_cast<uint32_t>(ids[i]),
                   TeachPlusFilter::getRecordFilename("cam", static_cast<uint32_t>(i), ImagePclType::IMAGE),
                   ImagePclType::IMAGE);
  }
}

std::vector<int32_t> idsOf(const TeachPlusFilter& list) {
  std::vector<int32_t> ids;
  // Looks at the first device only, and at(0) throws when the list has none, so callers must init
  // or fill the list first.
  const auto devices = list.devices();
  for (const Data& r : devices.at(0).records) ids.push_back(r.id);
  return ids;
}

// Numbers are padded to ten digits, which is just enough for 4294967295, the largest uint32_t. A
// device name that already ends in a slash gets no second one, an empty name gives no folder, and
// an UNDEFINED type gives an empty name.
TEST(TeachPlusFilter, RecordFileNames) {
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("cam", 7, ImagePclType::IMAGE), "cam/0000000007.bmp");
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("cam", 7, ImagePclType::PCL), "cam/0000000007.xyzi");
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("cam", 7, ImagePclType::UNDEFINED), "");
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("", 7, ImagePclType::IMAGE), "0000000007.bmp");
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("cam/", 7, ImagePclType::IMAGE), "cam/0000000007.bmp");
  EXPECT_EQ(TeachPlusFilter::getRecordFilename("c", 4294967295u, ImagePclType::IMAGE), "c/4294967295.bmp");
}

// Insert and removal on a list of records; each row: ids before, the
// operation's position, whether it is taken, ids after, the out path.
TEST(TeachPlusFilter, InsertAndRemovalTable) {
  // An insert may use the position one past the end (3 of 3 records) but not 4, while a removal
  // stops at the last record. Ids are renumbered from 0 afterwards: removing position 1 of {0, 1,
  // 2} leaves {0, 1}. An insert hands out the number after the highest file, so even position 0
  // yields file 3, and a removal hands out the name of the file that went.
  struct Row {
    bool insert;
    std::vector<int> before;
    uint32_t position;
    bool taken;
    std::vector<int32_t> after;
    std::string out;
  } rows[] = {
      {true, {0, 1, 2}, 0, true, {0, 1, 2, 3}, "cam/0000000003.bmp"},
      {true, {0, 1, 2}, 3, true, {0, 1, 2, 3}, "cam/0000000003.bmp"},
      {true, {0, 1, 2}, 4, false, {0, 1, 2}, "keep"},
      {true, {}, 0, true, {0}, "cam/0000000000.bmp"},
      {false, {0, 1, 2}, 1, true, {0, 1}, "cam/0000000001.bmp"},
      {false, {0, 1, 2}, 3, false, {0, 1, 2}, "keep"},
  };
  for (const Row& row : rows) {
    TeachPlusFilter list(nullptr);
    // Rows with no records still need a device: without it the insert into an empty list would be
    // refused, and idsOf would throw.
    list.init("cam", ImagePclType::IMAGE);
    fill(list, row.before);
    // The preset value shows that a refused operation leaves the out path as it was.
    fs::path out = "keep";
    const bool taken = row.insert ? list.addRecordAtPosition(row.position, out)
                                  : list.removeRecordAtPosition(row.position, out);
    EXPECT_EQ(taken, row.taken) << row.position;
    EXPECT_EQ(idsOf(list), row.after) << row.position;
    EXPECT_EQ(out.string(), row.out) << row.position;
  }
  // With no device at all, even position 0 is refused.
  TeachPlusFilter none(nullptr);
  fs::path out = "keep";
  EXPECT_FALSE(none.addRecordAtPosition(0, out));
  EXPECT_FALSE(none.removeRecordAtPosition(0, out));
  EXPECT_EQ(out, "keep");
}

TEST(TeachPlusFilter, InsertTakesTheFilterDefaultsAndChunkNames) {
  TeachPlusFilter list(nullptr);
  list.fromXmlData(bytesOf(
      "<filterSettings><filter plusFilter=\"5\" linkResult=\"R\"/><devices>"
      "<deviceItems name=\"cam\" type=\"IMAGE\" chunkNumbers=\"2\" chunkController=\"c\" "
      "cName001=\"gain\" cName002=\"expo\"/></devices></filterSettings>"));
  fs::path out;
  ASSERT_TRUE(list.addRecordAtPosition(0, out));
  const auto devices = list.devices();
  // The plus value 5 comes from the filter element, and star stays 0 because that element gives
  // none. The pairs take their names from the device's cName attributes, two of them as
  // chunkNumbers says.
  const Data r = devices.at(0).records.at(0);
  EXPECT_EQ(r.plus, 5);
  EXPECT_EQ(r.star, 0);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.chunkData.controller, "c");
  ASSERT_EQ(r.chunkData.pairs.size(), 2u);
  EXPECT_EQ(r.chunkData.pairs[1].name, "expo");
  EXPECT_EQ(list.linkResult(), "R");
}

TEST(TeachPlusFilter, ANameAtTheTopOfTheNumbersGivesNoInsertThatWraps) {
  TeachPlusFilter list(nullptr);
  // The file already has the largest uint32_t number, so the next one would wrap to 0. The insert
  // must be refused and the list stay at one record.
  list.addRecord("cam", 0, "cam/4294967295.bmp", ImagePclType::IMAGE);
  fs::path out;
  EXPECT_FALSE(list.addRecordAtPosition(0, out));
  EXPECT_EQ(list.size(), 1);
}

TEST(TeachPlusFilter, GapsValidDataSelectionAndResults) {
  const struct {
    // Ids {0, 5} lack 1 to 4, yet just 1 is reported. The descending row {3, 2, 1} gives 0, and an
    // empty device gives no gap.
    std::vector<int> ids;
    std::vector<int32_t> gaps;
  } gapRows[] = {{{0, 2, 3}, {1}}, {{0, 5}, {1}}, {{}, {}}, {{3, 2, 1}, {0}}};
  for (const auto& row : gapRows) {
    TeachPlusFilter list(nullptr);
    list.init("cam", ImagePclType::IMAGE);
    fill(list, row.ids);
    EXPECT_EQ(list.findGaps("cam"), row.gaps);
    EXPECT_TRUE(list.findGaps("other").empty());
  }

  TeachPlusFilter list(nullptr);
  EXPECT_TRUE(list.hasNoValidData());
  // A record with an empty file name does not count as valid data; the next one, which has a name,
  // does.
  list.addRecord("cam", 0, "", ImagePclType::IMAGE);
  EXPECT_TRUE(list.hasNoValidData());
  list.addRecord("cam", 1, "cam/1.bmp", ImagePclType::IMAGE);
  EXPECT_FALSE(list.hasNoValidData());

  TeachPlusFilter one(nullptr);
  one.addRecord("cam", 0, "cam/0.bmp", ImagePclType::IMAGE);
  EXPECT_FALSE(one.hasNoValidData());
  // The valid record belongs to the second device while the first is empty, so the list still
  // reports no valid data.
  TeachPlusFilter other(nullptr);
  other.init("first", ImagePclType::IMAGE);
  other.addRecord("second", 0, "x/0.bmp", ImagePclType::IMAGE);
  EXPECT_TRUE(other.hasNoValidData());

  TeachPlusFilter play(nullptr);
  fill(play, {0, 1, 2});
  // Key 99 matches no record and does not appear in the results read back below.
  play.setPointureResults({{0, 7}, {1, 7}, {2, 7}, {99, 1}});
  std::vector<uint8_t> xml;
  play.toXmlData(xml);
  std::string text(xml.begin(), xml.end());
  // Marks record 1 as filtered by editing the XML: the search starts at its file name, so it finds
  // that record's own attribute and not record 0's. The replacement has the same 14 characters as
  // the text it replaces.
  text.replace(text.find("filtration=\"0\"", text.find("0000000001")), 14, "filtration=\"1\"");
  play.fromXmlData({text.begin(), text.end()});
  // Starting from 1, record 0 is left out and record 1 is filtered, so only 2 remains. Afterwards
  // its result reads 0, while the other two keep their 7.
  EXPECT_EQ(play.getNonFilteredEntries(1), std::vector<uint32_t>{2});
  EXPECT_EQ(play.getPointureResults(), (std::map<uint32_t, uint32_t>{{0, 7}, {1, 7}, {2, 0}}));

  // The blob has one byte per record, holding the low byte of the result: 260 becomes 260 - 256 =
  // 4. The five old bytes are replaced, not appended to.
  play.setPointureResults({{0, 1}, {1, 2}, {2, 260}});
  std::vector<uint8_t> blob(5, 9);
  play.toResultsBlob(blob);
  EXPECT_EQ(blob, (std::vector<uint8_t>{1, 2, 4}));
  // A list without devices must accept these calls, return empty results, and leave the caller's
  // blob untouched.
  TeachPlusFilter empty(nullptr);
  empty.clearResults();
  empty.setPointureResults({{0, 1}});
  EXPECT_TRUE(empty.getNonFilteredEntries(0).empty());
  EXPECT_TRUE(empty.getChunk().empty());
  std::vector<uint8_t> untouched{5};
  empty.toResultsBlob(untouched);
  EXPECT_EQ(untouched, std::vector<uint8_t>{5});
}

TEST(TeachPlusFilter, AddRecordTakesOverChunkPairsOnlyWhenThereAreSome) {
  TeachPlusFilter list(nullptr);
  // addRecord takes the chunk data by reference and empties it when it holds pairs, so a caller
  // must not count on it afterwards. Without pairs the controller stays with the caller.
  TeachPlusFilter::ChunkData noPairs{"ctrl", {}};
  list.addRecord("cam", 0, "cam/0.bmp", ImagePclType::UNDEFINED, noPairs);
  EXPECT_EQ(noPairs.controller, "ctrl");
  TeachPlusFilter::ChunkData pairs{"ctrl", {{"gain", "1"}}};
  list.addRecord("cam", 1, "cam/1.bmp", ImagePclType::IMAGE, pairs);
  EXPECT_TRUE(pairs.pairs.empty());
  EXPECT_EQ(pairs.controller, "");
  // The device began with an UNDEFINED record and reports IMAGE after the second one. A later init
  // with PCL does not change a type that is already set.
  EXPECT_EQ(list.getDataType("cam"), ImagePclType::IMAGE);
  EXPECT_EQ(list.getDataType("nope"), ImagePclType::NO_DEVICE);
  list.init("cam", ImagePclType::PCL);
  EXPECT_EQ(list.getDataType("cam"), ImagePclType::IMAGE);
}

TEST(FilterXml, ChunkedRecordsRoundTripAndOnlyTheFirstDeviceIsWritten) {
  TeachPlusFilter list(nullptr);
  TeachPlusFilter::ChunkData chunk{"ctrl", {{"gain", "1"}, {"expo", "2"}}};
  list.addRecord("cam", 0, "cam/0000000000.bmp", ImagePclType::IMAGE, chunk);
  list.addRecord("second", 0, "second/0000000000.xyzi", ImagePclType::PCL);
  std::vector<uint8_t> xml;
  list.toXmlData(xml);
  const std::string text(xml.begin(), xml.end());
  // Names are written once on the device, numbered from 001, and the values stand under matching
  // numbers on the record.
  EXPECT_NE(text.find("chunkVersion=\"1\" chunkNumbers=\"2\" chunkController=\"ctrl\" "
                      "cName001=\"gain\" cName002=\"expo\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("cVal001=\"1\" cVal002=\"2\""), std::string::npos);
  EXPECT_EQ(text.find("second"), std::string::npos);

  TeachPlusFilter back(nullptr);
  back.fromXmlData(xml);
  const auto devices = back.devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].chunkNames, (std::vector<std::string>{"gain", "expo"}));
  ASSERT_EQ(devices[0].records.size(), 1u);
  EXPECT_EQ(devices[0].records[0].chunkData.pairs[1].value, "2");
  // Writing the parsed list again must give identical bytes, which shows that reading drops
  // nothing the writer puts out.
  std::vector<uint8_t> again;
  back.toXmlData(again);
  EXPECT_EQ(again, xml);
}

TEST(FilterXml, ReadingTable) {
  const struct {
    // Text that does not parse gives no devices, and neither does an empty devices element. A
    // missing or non-numeric id becomes -1, and an item's type wins over the one on its device:
    // PCL with an IMAGE item ends as IMAGE.
    const char* xml;
    size_t devices;
    int32_t firstId;
    ImagePclType::Values type;
  } rows[] = {
      {"", 0, 0, ImagePclType::UNDEFINED},
      {"not xml", 0, 0, ImagePclType::UNDEFINED},
      {"<filterSettings><devices/></filterSettings>", 0, 0, ImagePclType::UNDEFINED},
      {"<filterSettings><devices><d name=\"c\"><item/></d></devices></filterSettings>", 1, -1,
       ImagePclType::UNDEFINED},
      {"<filterSettings><devices><d type=\"PCL\"><item id=\"12\" type=\"IMAGE\"/></d></devices>"
       "</filterSettings>", 1, 12, ImagePclType::IMAGE},
      {"<filterSettings><devices><d type=\"PCL\"><item id=\"abc\"/></d></devices></filterSettings>",
       1, -1, ImagePclType::PCL},
  };
  for (const auto& row : rows) {
    TeachPlusFilter list(nullptr);
    list.fromXmlData(bytesOf(row.xml));
    const auto devices = list.devices();
    ASSERT_EQ(devices.size(), row.devices) << row.xml;
    if (row.devices == 0) continue;
    EXPECT_EQ(devices[0].type, row.type) << row.xml;
    EXPECT_EQ(devices[0].records.at(0).id, row.firstId) << row.xml;
  }
  TeachPlusFilter list(nullptr);
  list.fromXmlData(bytesOf("<filterSettings><filter linkResult=\"L\" starFilter=\"3\"/></filterSettings>"));
  // Unparsable input keeps the earlier settings, whereas a well-formed document without the
  // attribute resets linkResult to empty.
  list.fromXmlData(bytesOf("junk"));
  EXPECT_EQ(list.linkResult(), "L");
  EXPECT_EQ(list.starFilter(), 3);
  list.fromXmlData(bytesOf("<filterSettings><filter/></filterSettings>"));
  EXPECT_EQ(list.linkResult(), "");
  // The count decides the number of names: 3 with only cName001 present gives "x" and two empty
  // names.
  list.fromXmlData(bytesOf("<filterSettings><devices><d chunkNumbers=\"3\" cName001=\"x\"/></devices>"
                           "</filterSettings>"));
  EXPECT_EQ(list.devices().at(0).chunkNames, (std::vector<std::string>{"x", "", ""}));
}

// ru_maxrss is the peak, in kilobytes on Linux. It never falls, so a difference shows only growth
// beyond the earlier peak.
long maxResidentKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// AddressSanitizer's redzones and quarantine make resident memory no measure of
// what the code keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kResidentBoundKb = 1L << 40;
#else
// 100 * 1024 kilobytes, that is 100 MiB of growth.
constexpr long kResidentBoundKb = 100L * 1024;
#endif

TEST(FilterXml, AHugeChunkCountIsBounded) {
  // 2000000000 still fits a signed 32-bit integer, so the number itself is readable and the limit
  // has to come from kMaxChunkPairs.
  std::string xml =
      "<filterSettings><devices><d name=\"c\" type=\"IMAGE\" chunkNumbers=\"2000000000\">";
  for (int i = 0; i < 100; ++i) xml += "<item/>";
  xml += "</d></devices></filterSettings>";
  const long before = maxResidentKb();
  TeachPlusFilter list(nullptr);
  list.fromXmlData(bytesOf(xml));
  EXPECT_LT(maxResidentKb() - before, kResidentBoundKb);
  const auto devices = list.devices();
  EXPECT_EQ(devices.at(0).chunkNames.size(), TeachPlusFilter::kMaxChunkPairs);
  EXPECT_EQ(devices.at(0).records.size(), 100u);

  // Many records with many names each: the pairs over all records are bounded.
  std::string wide =
      "<filterSettings><devices><d name=\"c\" type=\"IMAGE\" chunkNumbers=\"1000\">";
  // 1000 names on 20000 records would make 20 million pairs. All records must be kept, so the
  // names per record have to give way until the product is within kMaxChunkCells.
  for (int i = 0; i < 20000; ++i) wide += "<i/>";
  wide += "</d></devices></filterSettings>";
  list.fromXmlData(bytesOf(wide));
  const auto many = list.devices();
  ASSERT_EQ(many.at(0).records.size(), 20000u);
  EXPECT_LE(many.at(0).chunkNames.size() * 20000u, TeachPlusFilter::kMaxChunkCells);
  EXPECT_LT(maxResidentKb() - before, kResidentBoundKb);
}

}  // namespace
