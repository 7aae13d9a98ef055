#include "visualization/FbbSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoResults.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataModRegionPointcloud.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/idata/Origins.h"

namespace {

// One entry as the root of a finished, verified buffer.
struct Serialized {
  flatbuffers::FlatBufferBuilder fbb{1024};
  const fbs::TreeDataEntry* entry = nullptr;
  size_t sizeBefore = 0;
};

std::unique_ptr<Serialized> serialize(IData& root, const std::string& path) {
  auto out = std::make_unique<Serialized>();
  out->sizeBefore = out->fbb.GetSize();
  EntryOffset e = FbbSerializer::serializeIDataNode(path, root, out->fbb);
  if (e.IsNull()) return out;
  out->fbb.Finish(e);
  flatbuffers::Verifier v(out->fbb.GetBufferPointer(), out->fbb.GetSize());
  EXPECT_TRUE(v.VerifyBuffer<fbs::TreeDataEntry>(nullptr));
  out->entry = flatbuffers::GetRoot<fbs::TreeDataEntry>(out->fbb.GetBufferPointer());
  return out;
}

class FbbSerializerTest : public testing::Test {
 protected:
  void SetUp() override { Origins::instance().vSetTranslation(0, 0, 0); }
  void TearDown() override { Origins::instance().vSetTranslation(0, 0, 0); }
  template <typename T, typename... A>
  T* add(A&&... args) {
    auto* node = new T(std::forward<A>(args)...);
    root.vAppendChild(node);
    return node;
  }
  std::string at(const IData* node) { return node->oGetPath(); }
  IDataModApplication root;
};

TEST_F(FbbSerializerTest, BasicValuesTable) {
  auto* zero = add<IDataBasicInt>("Zero", E_IO_TYPE_RESULT, 0);
  zero->setMinimum(0);
  zero->setMaximum(0);
  auto* big = add<IDataBasicInt64>("Big", E_IO_TYPE_RESULT, (int64_t{1} << 53) + 1);
  auto* flag = add<IDataBasicBool>("Flag", E_IO_TYPE_RESULT, true);
  flag->vSetState(IData::kStateNotAvailable);
  auto* text = add<IDataBasicString>("Text", E_IO_TYPE_RESULT, "abc");
  text->vSetState(IData::kStateError);
  auto* mode = add<IDataBasicEnum>("Mode", std::vector<IDataBasicEnum::Entry>{{1, "One"}, {7, "Seven"}});
  mode->setValue(7);

  struct Case {
    std::string path;
    fbs::NodeData type;
    bool notAvailable;
    std::function<void(const fbs::TreeDataEntry&)> check;
  };
  const std::string missing = "Module Application.No Such Node";
  const std::vector<Case> cases = {
      {missing, fbs::NodeData_NotAvailable, true,
       [&](const fbs::TreeDataEntry& e) { EXPECT_EQ(e.path()->str(), missing); }},
      {at(zero), fbs::NodeData_NumberValue, false,
       [](const fbs::TreeDataEntry& e) {
         const auto* n = e.data_as_NumberValue();
         // Zero fields are absent: the table holds only in_range.
         const auto* t = reinterpret_cast<const flatbuffers::Table*>(n);
         EXPECT_FALSE(t->CheckField(fbs::NumberValue::VT_VALUE));
         EXPECT_FALSE(t->CheckField(fbs::NumberValue::VT_MIN));
         EXPECT_FALSE(t->CheckField(fbs::NumberValue::VT_MAX));
         EXPECT_TRUE(n->in_range());
       }},
      {at(big), fbs::NodeData_NumberValue, false,
       [](const fbs::TreeDataEntry& e) {
         EXPECT_EQ(e.data_as_NumberValue()->value(), std::ldexp(1.0, 53));
       }},
      {at(flag), fbs::NodeData_BoolValue, true,
       [](const fbs::TreeDataEntry& e) {
         EXPECT_TRUE(e.data_as_BoolValue()->value());
         EXPECT_FALSE(e.data_as_BoolValue()->error());
       }},
      {at(text), fbs::NodeData_StringValue, false,
       [](const fbs::TreeDataEntry& e) {
         EXPECT_EQ(e.data_as_StringValue()->value()->str(), "abc");
         EXPECT_TRUE(e.data_as_StringValue()->error());
       }},
      {at(mode), fbs::NodeData_EnumValue, false,
       [](const fbs::TreeDataEntry& e) {
         EXPECT_EQ(e.data_as_EnumValue()->text()->str(), "Seven");
         EXPECT_TRUE(e.data_as_EnumValue()->in_range());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto s = serialize(root, c.path);
    ASSERT_NE(s->entry, nullptr);
    EXPECT_EQ(s->entry->data_type(), c.type);
    EXPECT_EQ(s->entry->not_available(), c.notAvailable);
    if (c.type != fbs::NodeData_NotAvailable) EXPECT_EQ(s->entry->path()->str(), c.path);
    c.check(*s->entry);
  }
}

TEST_F(FbbSerializerTest, AClassOutsideTheDispatchWritesNothing) {
  auto* module = add<IDataMod>("Module Plain");
  auto s = serialize(root, at(module));
  EXPECT_EQ(s->entry, nullptr);
  EXPECT_EQ(s->fbb.GetSize(), s->sizeBefore);
}

TEST_F(FbbSerializerTest, GeometryIsMappedAndMissingChildrenAreLeftOut) {
  Origins::instance().vSetTranslation(100, 200, 0);
  auto* line = add<IDataGeoLineResult>("Fit");
  line->poPoint1()->poX()->setValue(1);
  line->poPoint3()->poY()->setValue(5);
  line->vSetState(IData::kStateError);
  auto s = serialize(root, at(line));
  const auto* v = s->entry->data_as_GeoLineResultValue();
  EXPECT_TRUE(v->error());
  EXPECT_FALSE(v->line()->error());
  EXPECT_EQ(v->line()->start()->x(), 101);
  EXPECT_EQ(v->point()->y(), 205);

  // An arc whose centre was removed is sent without it, never dereferenced.
  auto* arc = add<IDataGeoArc>("Bare Arc");
  delete arc->poCenter();
  auto a = serialize(root, at(arc));
  EXPECT_EQ(a->entry->data_as_GeoArcValue()->center(), nullptr);
  // A box without origin point: no corners, no region.
  auto* box = add<IDataGeoBox>("Bare Box");
  delete box->poOrigin();
  auto b = serialize(root, at(box));
  EXPECT_EQ(b->entry->data_as_GeoBoxValue()->corners(), nullptr);
}

// Runs of white pixels: each case is one channel row and its expected runs/singles.
TEST_F(FbbSerializerTest, ImageChannelRows) {
  struct Case {
    std::vector<uint8_t> row;
    double roiWidth;
    double ox;
    std::vector<std::pair<int, int>> runs;
    std::vector<int> singles;
  };
  const std::vector<Case> cases = {
      {{255, 255, 255, 255}, 0, 0, {{0, 3}}, {}},                // full row: one run
      {{0, 0, 0, 255}, 0, 0, {}, {3}},                           // single in the last column
      {{255, 0, 255, 255}, 0, 10.7, {{12, 13}}, {10}},           // X(0) = 10
      {{0, 255, 0, 0}, 0, 0, {}, {1}},                           // only singles: still written
      {{0, 255, 255, 255}, 2.5, 0, {{1, 2}}, {}},                // open run closed at the last read
      {{255, 255, 0, 0}, 0, 32767, {{32767, -32768}}, {}},       // int16 wrap
  };
  for (const Case& c : cases) {
    IDataModApplication tree;
    auto* image = new IDataImage("Img");
    tree.vAppendChild(image);
    // Two rows; the second is the case's row, behind a first row of zeros.
    const int width = static_cast<int>(c.row.size());
    auto* channel = new IDataImageChannel("Mask", E_IMG_CHANNEL_GREY, width, 2);
    image->vAppendChild(channel);
    std::copy(c.row.begin(), c.row.end(), channel->pu8GetImgPointer() + width);
    auto* roi = new IDataGeoBox("ROI");
    roi->poWidth()->setValue(c.roiWidth);
    roi->poHeight()->setValue(c.roiWidth == 0 ? 0 : 2);
    image->vAppendChild(roi);
    auto* position = new IDataGeoCoordinate("Position");
    position->poOrigin()->poX()->setValue(c.ox);
    image->vAppendChild(position);
    auto s = serialize(tree, channel->oGetPath());
    const auto* lines = s->entry->data_as_ImageChannelValue()->lines();
    ASSERT_EQ(lines->size(), 1u);
    const auto* line = lines->Get(0);
    EXPECT_EQ(line->row(), 1);
    std::vector<std::pair<int, int>> runs;
    for (const auto* r : *line->runs()) runs.emplace_back(r->first(), r->last());
    std::vector<int> singles(line->singles()->begin(), line->singles()->end());
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(singles, c.singles);
  }
}

// A region narrower than the channel reads each row at the channel's own stride.
TEST_F(FbbSerializerTest, ANarrowRegionReadsRowsAtTheChannelsStride) {
  auto* image = add<IDataImage>("Img");
  auto* channel = new IDataImageChannel("Mask", E_IMG_CHANNEL_GREY, 4, 2);
  image->vAppendChild(channel);
  const uint8_t pixels[] = {0, 0, 0, 0, 255, 255, 0, 0};
  std::copy(pixels, pixels + 8, channel->pu8GetImgPointer());
  auto* roi = new IDataGeoBox("ROI");
  roi->poWidth()->setValue(2);
  roi->poHeight()->setValue(2);
  image->vAppendChild(roi);
  auto s = serialize(root, channel->oGetPath());
  const auto* lines = s->entry->data_as_ImageChannelValue()->lines();
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(lines->Get(0)->row(), 1);
  ASSERT_EQ(lines->Get(0)->runs()->size(), 1u);
  EXPECT_EQ(lines->Get(0)->runs()->Get(0)->first(), 0);
  EXPECT_EQ(lines->Get(0)->runs()->Get(0)->last(), 1);
}

TEST_F(FbbSerializerTest, ACameraImageIsAJpegChosenByTheColourSetting) {
  auto* camera = add<IDataDevCamera>("Camera", 16, 8);
  auto* image = new IDataImage("Shown");
  camera->vAppendChild(image);
  for (int color : {0, 1}) {
    camera->s32ColorSetting = color;
    auto s = serialize(root, image->oGetPath());
    const auto* jpeg = s->entry->data_as_ImageValue()->jpeg();
    ASSERT_GE(jpeg->size(), 4u);
    EXPECT_EQ(jpeg->Get(0), 0xFF);
    EXPECT_EQ(jpeg->Get(1), 0xD8);
    EXPECT_EQ(jpeg->Get(jpeg->size() - 2), 0xFF);
    EXPECT_EQ(jpeg->Get(jpeg->size() - 1), 0xD9);
  }
  // A camera without its colour image: an empty picture, no crash.
  camera->s32ColorSetting = 1;
  delete camera->poColorImage();
  auto s = serialize(root, image->oGetPath());
  EXPECT_EQ(s->entry->data_as_ImageValue()->jpeg()->size(), 0u);
}

// Writes the sample buffers the Python decoder reads (tests/visualization/
// test_samples.py) into $OMBREL_VIS_SAMPLES; skipped without it.
TEST_F(FbbSerializerTest, WritesSamplesForThePythonDecoder) {
  const char* dir = std::getenv("OMBREL_VIS_SAMPLES");
  if (dir == nullptr) GTEST_SKIP() << "OMBREL_VIS_SAMPLES not set";
  Origins::instance().vSetTranslation(10, 20, 0);
  auto* line = add<IDataGeoLine>("Line");
  line->poPoint1()->poX()->setValue(1);
  line->poPoint1()->poY()->setValue(2);
  line->poPoint2()->poX()->setValue(3);
  line->poPoint2()->poY()->setValue(4);
  auto* arc = add<IDataGeoArcResult>("Arc");
  arc->poDiameter()->setValue(8);
  arc->poCenter()->poPsi()->setValue(0.5);
  arc->poValue()->setValue(1.25);
  arc->vSetState(IData::kStateError);
  auto* box = add<IDataGeoBox>("Box");
  box->poOrigin()->poX()->setValue(5);
  add<IDataGeoPolygon>("Polygon");
  auto* image = add<IDataImage>("Mask Image");
  auto* channel = new IDataImageChannel("Mask", E_IMG_CHANNEL_GREY, 4, 1);
  image->vAppendChild(channel);
  const uint8_t row[] = {255, 255, 0, 255};
  std::copy(row, row + 4, channel->pu8GetImgPointer());
  image->vAppendChild(new IDataGeoBox("ROI"));
  auto* cloud = add<IDataPointcloudXYZI>("Cloud");
  cloud->points() = {{1.5f, 2.5f, 3.5f, 9.0f}, {-1.0f, 0.0f, 4.0f, 0.0f}};
  const std::vector<std::pair<std::string, IData*>> samples = {
      {"line", line}, {"arc", arc}, {"box", box}, {"polygon", root.poGetIDataByPath("Module Application.Polygon")},
      {"channel", channel}, {"cloud", cloud}};
  // A camera image of an odd size, so that a decoder's width and height say something.
  auto* camera = add<IDataDevCamera>("Camera", 21, 13);
  auto* shown = new IDataImage("Shown");
  camera->vAppendChild(shown);
  for (const auto& [name, node] : samples) {
    auto s = serialize(root, node->oGetPath());
    ASSERT_NE(s->entry, nullptr) << name;
    std::ofstream out(std::string(dir) + "/" + name + ".bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(s->fbb.GetBufferPointer()), s->fbb.GetSize());
    ASSERT_TRUE(out.good()) << name;
  }
  // The camera's entry, and its JPEG bytes alone for a real decoder.
  auto s = serialize(root, shown->oGetPath());
  ASSERT_NE(s->entry, nullptr);
  const auto* jpeg = s->entry->data_as_ImageValue() != nullptr
                         ? s->entry->data_as_ImageValue()->jpeg() : nullptr;
  ASSERT_NE(jpeg, nullptr);
  std::ofstream entry(std::string(dir) + "/camera.bin", std::ios::binary);
  entry.write(reinterpret_cast<const char*>(s->fbb.GetBufferPointer()), s->fbb.GetSize());
  std::ofstream picture(std::string(dir) + "/camera.jpg", std::ios::binary);
  picture.write(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
  ASSERT_TRUE(entry.good() && picture.good());
}

}  // namespace
