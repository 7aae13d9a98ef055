// Raster and point values: images as JPEG, image channels as runs of white
// pixels, point clouds as their points, region modules as their polygons.
#include <cmath>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/HelpersIDataImage.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModRegionPointcloud.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/idata/Origins.h"
#include "visualization/FbbSerializer.h"

namespace {

// A null node counts as no error, so callers can pass a pointer they have not checked.
bool isError(const IData* node) {
  return node != nullptr && node->s32GetState() == IData::kStateError;
}

// Prefers the value of the node that oGetDynamic(true) yields and falls back to the node's own
// value when that is not an IDataBasicDouble. A null node gives 0.0.
double sourceValue(const IDataBasicDouble* node) {
  if (node == nullptr) return 0.0;
  const auto* source = dynamic_cast<const IDataBasicDouble*>(node->oGetDynamic(true));
  return source != nullptr ? source->value() : node->value();
}

bool isGrey(int channelType) {
  return channelType == E_IMG_CHANNEL_GREY || channelType == E_IMG_CHANNEL_GREY8;
}

// The JPEG of an image's pixels in the layout of `channelType`; empty otherwise.
void encode(const uint8_t* pixels, int channelType, int width, int height,
            std::vector<uint8_t>& out) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  if (channelType == E_IMG_CHANNEL_BGRA) {
    HelpersIDataImage::convertBGRAtoJPEG(pixels, width, height, out);
  } else if (isGrey(channelType)) {
    HelpersIDataImage::convertGreyToJPEG(pixels, width, height, out);
  }
}

// The step through int64_t keeps the narrowing defined for values outside 16 bits: 40000.7 becomes
// 40000 and then -25536, and -1.5 becomes -1. The value itself must be finite and fit in 64 bits.
int16_t toInt16(double v) {
  // Truncated toward zero, then its low 16 bits.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(v)));
}

}  // namespace

void FbbSerializer::serializeGenericImage(IDataImage& image, std::vector<uint8_t>& out,
                                          EnumImgType type) {
  // One channel stands for the whole image: its type picks the encoding, while the size comes from
  // the image. An image without channels leaves `out` as it was.
  IDataImageChannel* channel = image.poIterateImageChannelChilds(nullptr);
  if (channel == nullptr) return;
  if (type == E_IMG_TYPE_JPEG) {
    encode(channel->pu8GetImgPointer(), channel->s32GetChannelType(), image.s32Width(),
           image.s32Height(), out);
  } else if (type == E_IMG_TYPE_BITMAP) {
    // The save runs before the bitmap pointer is read, because the byte count it returns sets how
    // much is copied from there.
    const uint32_t n = image.u32SaveToBitmap(true, channel->s32GetChannelType());
    out.assign(image.pu8GetBitmapPointer(), image.pu8GetBitmapPointer() + n);
  }
}

void FbbSerializer::serializeCameraImage(IDataDevCamera& camera, std::vector<uint8_t>& out,
                                         EnumImgType type) {
  if (type != E_IMG_TYPE_JPEG) return;
  // The colour setting picks both the image and the channel type, and the two must agree, since
  // encode reads the pixels in the layout of the type it is given.
  const bool color = camera.s32ColorSetting != 0;
  IDataImage* image = color ? camera.poColorImage() : camera.poGreyImage();
  if (image == nullptr) return;
  const int channelType = color ? E_IMG_CHANNEL_BGRA : E_IMG_CHANNEL_GREY;
  // No channel of the type: the picture stays empty.
  encode(image->pu8FindImgPointer(channelType), channelType, image->s32Width(), image->s32Height(),
         out);
}

void FbbSerializer::serializeDevInputImage(IDataDevInput& device, std::vector<uint8_t>& out,
                                           EnumImgType type) {
  if (type != E_IMG_TYPE_JPEG) return;
  // The device's main data is its current sample, an image.
  if (auto* image = dynamic_cast<IDataImage*>(device.data())) serializeGenericImage(*image, out, type);
}

// The picture's source depends on the module that owns the node. Under a camera or an input device
// the JPEG is made from the module's current image, not from `node`; elsewhere it is made from the
// node's first channel. Region, origin and error state come from `node` in all three cases.
EntryOffset FbbSerializer::serialize(IDataImage& node, Fbb& fbb) {
  // The one kept point node, made on the first image.
  static IDataGeoPoint s_oTarget(IDataGeoPoint::friendlyName, E_IO_TYPE_INPUT);
  fbs::Point3D origin;
  const auto* position = dynamic_cast<const IDataGeoPoint*>(HelpersIData::poPositionOrigin(&node));
  if (position != nullptr) {
    // The mapped position is written into the shared point and read back at once, before the next
    // image overwrites it.
    Origins::instance().vMapToChipCoordinates(s_oTarget, *position);
    origin = fbs::Point3D(sourceValue(s_oTarget.poX()), sourceValue(s_oTarget.poY()),
                          sourceValue(s_oTarget.poZ()));
  }
  std::vector<uint8_t> jpeg;
  IData* module = HelpersIData::poModuleOf(&node);
  if (auto* camera = dynamic_cast<IDataDevCamera*>(module)) {
    serializeCameraImage(*camera, jpeg, E_IMG_TYPE_JPEG);
  } else if (auto* input = dynamic_cast<IDataDevInput*>(module)) {
    serializeDevInputImage(*input, jpeg, E_IMG_TYPE_JPEG);
  } else {
    serializeGenericImage(node, jpeg, E_IMG_TYPE_JPEG);
  }
  double a = 0, b = 0, w = 0, h = 0;
  HelpersIData::bRoiSize(&node, a, b, w, h);
  // The region carries only its size here; the position goes into the value's own origin field.
  auto roi = fbs::CreateRoiValue(fbb, nullptr, w, h);
  auto bytes = fbb.CreateVector(jpeg);
  // FlatBuffers forbids starting a vector or table while another table is open, so the region and
  // the JPEG bytes are finished before this builder exists. The origin is a struct stored inline
  // and can be added while it is open.
  fbs::ImageValueBuilder value(fbb);
  value.add_roi(roi);
  if (position != nullptr) value.add_origin(&origin);
  value.add_jpeg(bytes);
  value.add_error(isError(&node));
  return finishEntry(node, fbs::NodeData_ImageValue, value.Finish().Union(), fbb);
}

// Turns each row into runs of pixels equal to 255, shifted by the image's mapped origin. With ox =
// 10, seven columns and white pixels at 2, 3, 4 and 6, the row yields the run 12 to 14 and the
// single 16. Rows without white pixels are left out, so a reader must use the line's own row
// number.
EntryOffset FbbSerializer::serialize(IDataImageChannel& node, Fbb& fbb) {
  const uint8_t* pixels = node.pu8GetImgPointer();
  if (pixels == nullptr || node.pixels().empty()) {
    return finishEntry(node, fbs::NodeData_ImageChannelValue,
                       fbs::ImageChannelValueBuilder(fbb).Finish().Union(), fbb);
  }
  IDataImage* image = node.poGetImage();
  double ox = 0.0, oy = 0.0;
  if (const auto* p = dynamic_cast<const IDataGeoPoint*>(HelpersIData::poPositionOrigin(image))) {
    const fbs::Point3D o = mapPointToTL(*p);
    ox = o.x();
    oy = o.y();
  }
  double a = 0, b = 0, w = 0, h = 0;
  // A region that is reported but has zero size means the whole channel.
  if (HelpersIData::bRoiSize(image, a, b, w, h) && w == 0.0 && h == 0.0) {
    w = node.s32Width();
    h = node.s32Height();
  }
  // Without this clamp a region wider than the channel would read into the next row, and a taller
  // one past the last row.
  w = std::min(w, static_cast<double>(node.s32Width()));
  h = std::min(h, static_cast<double>(node.s32Height()));
  // Row r starts at r times the channel's own width, whatever the region's width.
  const size_t stride = static_cast<size_t>(node.s32Width());
  // A partly covered column counts as a full one: a width of 3.2 reads four columns. The row loop
  // treats a fractional height the same way. The clamped width is at most a whole number, so
  // rounding up stays inside the row.
  const int columns = w > 0.0 ? static_cast<int>(std::ceil(w)) : 0;
  std::vector<flatbuffers::Offset<fbs::LineData>> lines;
  std::vector<fbs::WhitePixelsLine> runs;
  std::vector<int16_t> singles;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = pixels + static_cast<size_t>(r) * stride;
    runs.clear();
    singles.clear();
    bool open = false;
    int16_t start = 0;
    // Ends are inclusive and compared after conversion, so a run of one pixel goes to `singles` as
    // one number instead of a pair.
    auto close = [&](int16_t end) {
      if (end == start) {
        singles.push_back(start);
      } else {
        runs.emplace_back(start, end);
      }
      open = false;
    };
    for (int k = 0; k < columns; ++k) {
      if (row[k] == 255) {
        if (!open) {
          start = toInt16(ox + k);
          open = true;
        }
        // A run still open at the last column read is closed there.
        if (k == columns - 1) close(toInt16(ox + k));
      } else if (open) {
        // The current pixel is not white, so the run ended one column earlier, at k - 1.
        close(toInt16(ox - 1 + k));
      }
    }
    // A row of single white pixels is written too.
    if (runs.empty() && singles.empty()) continue;
    auto runsOffset = fbb.CreateVectorOfStructs(runs);
    auto singlesOffset = fbb.CreateVector(singles);
    lines.push_back(fbs::CreateLineData(fbb, toInt16(oy + r), runsOffset, singlesOffset));
  }
  auto linesOffset = fbb.CreateVector(lines);
  auto value = fbs::CreateImageChannelValue(fbb, linesOffset, isError(&node));
  return finishEntry(node, fbs::NodeData_ImageChannelValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(IDataPointcloudXYZI& node, Fbb& fbb) {
  fbs::Point3D* out = nullptr;
  auto points = fbb.CreateUninitializedVectorOfStructs(node.points().size(), &out);
  // `out` points into the builder's own buffer, which may move when it grows. All points must
  // therefore be written before anything else is created in `fbb`.
  for (const auto& p : node.points()) *out++ = fbs::Point3D(p.x, p.y, p.z);
  double a = 0, b = 0, w = 0, h = 0;
  HelpersIData::bRoiSize(&node, a, b, w, h);
  // The region's two position values go to x and z, with y fixed at zero.
  const fbs::Point3D origin(a, 0.0, b);
  auto roi = fbs::CreateRoiValue(fbb, &origin, w, h);
  auto value = fbs::CreatePointCloudValue(fbb, points, roi, isError(&node));
  return finishEntry(node, fbs::NodeData_PointCloudValue, value.Union(), fbb);
}

// Builds from the inside out, as FlatBuffers needs: the rings of a polygon first, then the
// polygon, then the vector of polygons. A polygon without holes gets an empty vector of inner
// rings.
EntryOffset FbbSerializer::serialize(IDataModRegionPointcloud& node, Fbb& fbb) {
  auto ring = [&fbb](const auto& points) {
    std::vector<fbs::Point2D> out;
    out.reserve(points.size());
    for (const auto& p : points) out.emplace_back(p.x(), p.y());
    return fbb.CreateVectorOfStructs(out);
  };
  std::vector<flatbuffers::Offset<fbs::BoostPolygon>> polygons;
  for (const auto& polygon : node.getPolygonCsMapped()) {
    std::vector<flatbuffers::Offset<fbs::Inner>> inners;
    for (const auto& inner : polygon.inners()) inners.push_back(fbs::CreateInner(fbb, ring(inner)));
    auto innersOffset = fbb.CreateVector(inners);
    auto outer = ring(polygon.outer());
    polygons.push_back(fbs::CreateBoostPolygon(fbb, outer, innersOffset));
  }
  auto polygonsOffset = fbb.CreateVector(polygons);
  // The error state is that of the region's result node, not of the module itself; a null result
  // node reads as no error.
  auto value = fbs::CreateRegionPointcloudValue(fbb, polygonsOffset, isError(node.poGetResultNode()));
  return finishEntry(node, fbs::NodeData_RegionPointcloudValue, value.Union(), fbb);
}
