/*
 * Checks the three steps that fill a teach sample: collecting chunk settings from the data tree,
 * appending an image as a bitmap, and appending a point cloud as a dump. The chunk cases build a
 * tree with an input device, map nodes to it and compare the pairs and controller name in the
 * record. The copy tests start from a vector that already holds bytes, so they show that the
 * copies append rather than overwrite, and then read header fields at fixed offsets behind those
 * bytes.
 */
#include "teachplus/TeachPlusSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A mapped chunk node: under the device's "Chunk Controller", or, with a
// selector, under a gain selector enumeration showing that value.
struct Mapped {
  const char* description;
  int value;
  // In the cases 0 makes a setting unreadable and 1 makes it readable.
  int access;
  int selector = -1;  // 0 "Analog All", 1 "Digital All", 2 "Red"
};

struct ChunkCase {
  const char* name;
  std::vector<Mapped> mapped;
  Pairs before;  // already in the record
  // The whole list expected, including the pairs from before, since new ones go behind them.
  Pairs after;
  std::string controller;  // the record's controller afterwards ("kept": as before)
};

// These are the keys of the selector enumeration built in treeWith and must stay in step with its
// list.
constexpr int kAnalog = 0;
constexpr int kDigital = 1;
constexpr int kRed = 2;

// Builds application, input device, chunk controller and mapped nodes, and returns a raw root that
// the caller has to own.
IDataModApplication* treeWith(const std::vector<Mapped>& mapped) {
  auto* root = new IDataModApplication();
  auto* input = new IDataDevInput();
  root->vAppendChild(input);
  auto* controller = new IDataMod("Chunk Controller");
  input->vAppendChild(controller);
  // Counts only nodes with a selector, so a first gain sits under "Gain Selector 0" even when
  // plain settings come before it.
  int selectors = 0;
  for (const Mapped& m : mapped) {
    IData* parent = controller;
    if (m.selector >= 0) {
      auto* selector = new IDataBasicEnum("Gain Selector " + std::to_string(selectors++),
                                          {{0, "Analog All"}, {1, "Digital All"}, {2, "Red"}});
      selector->setValue(m.selector);
      controller->vAppendChild(selector);
      parent = selector;
    }
    auto* node = new IDataBasicInt(m.description, E_IO_TYPE_INPUT, m.value);
    parent->vAppendChild(node);
    // A node counts as a chunk setting through this mapping, not through its place in the tree.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(input->bAddChunkMapping(*node, Backup::State(m.access)));
  }
  return root;
}

class ChunkData : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkData, CollectsTheReadableSettings) {
  const ChunkCase& c = GetParam();
  std::unique_ptr<IDataModApplication> owner(treeWith(c.mapped));
  IData* root = owner.get();
  TeachPlusSaveDspToArmData record;
  // A marker that shows whether the call wrote the controller: cases that collect no pair expect
  // to find it unchanged.
  record.chunkData.controller = "kept";
  for (const auto& [name, value] : c.before) record.chunkData.pairs.push_back({name, value});
  getChunkData(root, record);
  Pairs got;
  for (const auto& pair : record.chunkData.pairs) got.emplace_back(pair.name, pair.value);
  EXPECT_EQ(got, c.after);
  EXPECT_EQ(record.chunkData.controller, c.controller);
}

// The expected controller is the parent of the first mapped node, even if that node is unreadable.
// In AnUnreadableGainIsNotTheFirst the value 9 comes from the analog gain under "Gain Selector 1",
// yet the controller is "Gain Selector 0". A gain is recorded only under the analog or digital
// selector, whose text goes before its name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkData,
    testing::Values(
        ChunkCase{"OnlyTheFirstGainNamedByItsSelector",
                  {{"Chunk Exposure", 100, 1}, {"Chunk Gain", 5, 1, kAnalog},
                   {"Chunk Gain", 9, 2, kDigital}},
                  {},
                  {{"Chunk Exposure", "100"}, {"Analog All.Chunk Gain", "5"}},
                  "Chunk Controller"},
        ChunkCase{"TheDigitalSelectorNamesItToo",
                  {{"Chunk Gain", 4, 1, kDigital}},
                  {},
                  {{"Digital All.Chunk Gain", "4"}},
                  "Gain Selector 0"},
        ChunkCase{"UnreadableSettingsAreSkipped",
                  {{"Chunk Exposure", 100, 0}, {"Chunk Width", 64, 1}},
                  {},
                  {{"Chunk Width", "64"}},
                  "Chunk Controller"},
        ChunkCase{"AFirstGainUnderAnotherSelectorHidesTheLaterOnes",
                  {{"Chunk Gain", 5, 1, kRed}, {"Chunk Gain", 9, 1, kAnalog}},
                  {},
                  {},
                  "kept"},
        ChunkCase{"AnUnreadableGainIsNotTheFirst",
                  {{"Chunk Gain", 5, 0, kDigital}, {"Chunk Gain", 9, 1, kAnalog}},
                  {},
                  {{"Analog All.Chunk Gain", "9"}},
                  "Gain Selector 0"},
        ChunkCase{"AGainWithoutSelectorGivesNothing",
                  {{"Chunk Gain", 5, 1}, {"Chunk Exposure", 7, 1}},
                  {},
                  {{"Chunk Exposure", "7"}},
                  "Chunk Controller"},
        ChunkCase{"PairsGoAfterThoseInTheRecord",
                  {{"Chunk Exposure", 100, 1}},
                  {{"Old", "1"}},
                  {{"Old", "1"}, {"Chunk Exposure", "100"}},
                  "Chunk Controller"},
        ChunkCase{"WithoutMappingsTheRecordStays", {}, {{"Old", "1"}}, {{"Old", "1"}}, "kept"}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

TEST(ChunkData, NothingWithoutAnInputDevice) {
  IDataModApplication app;
  IData* root = &app;
  TeachPlusSaveDspToArmData record;
  getChunkData(root, record);
  EXPECT_TRUE(record.chunkData.pairs.empty());
  IData* none = nullptr;
  getChunkData(none, record);
  EXPECT_TRUE(record.chunkData.controller.empty());
}

// Reads four bytes, lowest first, whatever the host's byte order. Each byte is widened before its
// shift, so a top byte of 0x80 or more cannot overflow a signed int. The caller makes sure that at
// + 3 lies inside the vector.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct ImageCase {
  const char* name;
  int channelType;  // of the image's channel
  bool colour;      // asked for
  uint16_t bitsPerPixel;
};

class ImageCopy : public testing::TestWithParam<ImageCase> {};

// The copy is the image's bitmap in the asked form, behind the bytes there were.
TEST_P(ImageCopy, AppendsTheBitmap) {
  const ImageCase& c = GetParam();
  IDataImage image("Image");
  auto* channel = new IDataImageChannel("Channel", c.channelType, 6, 3);
  image.vAppendChild(channel);
  uint8_t* p = channel->pu8GetImgPointer();
  // The values wrap at 256, so index 37 gives 259 - 256 = 3; neighbouring bytes always differ,
  // which makes shifted or swapped pixels visible.
  for (size_t i = 0; i < channel->pixels().size(); ++i) p[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> bytes = {0xAB};
  copyImageToVector(image, c.colour, bytes);
  // One byte from before plus 54 bytes of bitmap headers make 55, so more than that means pixel
  // data. It is fatal because the lines below index into the vector.
  ASSERT_GT(bytes.size(), 55u);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[1], 'B');
  EXPECT_EQ(bytes[2], 'M');
  EXPECT_EQ(u32At(bytes, 1 + 2), bytes.size() - 1);  // the bitmap's own length
  EXPECT_EQ(u32At(bytes, 1 + 18), 6u);
  EXPECT_EQ(u32At(bytes, 1 + 22), 3u);
  EXPECT_EQ(bytes[1 + 28], c.bitsPerPixel);
  // The image makes the same bitmap itself for a comparison byte by byte. This has to run before
  // the bitmap pointer is read, and n is its length.
  const uint32_t n = c.colour ? image.u32SaveToBitmap(true, E_IMG_CHANNEL_BGRA)
                              : image.u32SaveToBitmap(false, E_IMG_CHANNEL_GREY);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()),
            std::vector<uint8_t>(image.pu8GetBitmapPointer(), image.pu8GetBitmapPointer() + n));
}

// The depth follows the form asked for, not the channel: a grey image asked for in colour still
// gives 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCopy,
    testing::Values(ImageCase{"ColourOfAColourImage", E_IMG_CHANNEL_BGRA, true, 32},
                    ImageCase{"GreyOfAColourImage", E_IMG_CHANNEL_BGRA, false, 8},
                    ImageCase{"GreyOfAGreyImage", E_IMG_CHANNEL_GREY, false, 8},
                    ImageCase{"ColourOfAGreyImage", E_IMG_CHANNEL_GREY, true, 32}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

TEST(ImageCopy, AnImageWithoutPixelsAddsNothing) {
  IDataImage image("Image");
  std::vector<uint8_t> bytes = {1, 2, 3};
  copyImageToVector(image, true, bytes);
  copyImageToVector(image, false, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

float floatAt(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = u32At(b, at);
  float f = 0;
  // Copying the bits gives back the exact float without reading an integer through a float
  // pointer.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(PointCloudCopy, AppendsTheDumpOfEveryPoint) {
  IDataPointcloudXYZI cloud;
  cloud.u32Width = 3;
  cloud.u32Height = 1;
  cloud.points() = {{1.5f, -2.0f, 3.25f, 1023.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
                    {-1e6f, 7.0f, 1e-3f, 1.0f}};
  std::vector<uint8_t> bytes = {9};
  copyPclToVector(cloud, bytes);
  // 1 byte from before, a 16 byte header and 3 points of 16 bytes make 65.
  ASSERT_EQ(bytes.size(), 1u + 16u + 3u * 16u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 5), "PCD1");
  EXPECT_EQ(u32At(bytes, 5), 3u);
  EXPECT_EQ(u32At(bytes, 9), 1u);
  EXPECT_EQ(u32At(bytes, 13), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& p = cloud.points()[i];
    // Points begin at 1 + 16 = 17, so the last one starts at 49 and ends with the vector at 65.
    // The floats are copied bit for bit, so exact comparison is right.
    const size_t at = 17 + i * 16;
    EXPECT_EQ(floatAt(bytes, at), p.x);
    EXPECT_EQ(floatAt(bytes, at + 4), p.y);
    EXPECT_EQ(floatAt(bytes, at + 8), p.z);
    EXPECT_EQ(floatAt(bytes, at + 12), p.intensity);
  }
  IDataPointcloudXYZI empty;
  std::vector<uint8_t> none;
  copyPclToVector(empty, none);
  // Unlike an image without pixels, an empty cloud still writes its header.
  EXPECT_EQ(none.size(), 16u);
}

}  // namespace
