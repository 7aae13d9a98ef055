#pragma once
// Turns one node of the data tree into one TreeDataEntry of a node-data package.
// Static functions only; everything built lives in the caller's builder. Runs on
// the evaluation side with the tree held (g_RunMutex) and, for the image value's
// kept point node, one thread at a time (the visualization's own lock).

#include <cstdint>
#include <string>
#include <vector>

#include "visualization_generated.h"

class IData;
class IDataBasicBool;
class IDataBasicDouble;
class IDataBasicEnum;
class IDataBasicString;
class IDataDevCamera;
class IDataDevInput;
class IDataGeoArc;
class IDataGeoArcResult;
class IDataGeoBox;
class IDataGeoCircle;
class IDataGeoCoordinate;
class IDataGeoLine;
class IDataGeoLineResult;
class IDataGeoPoint;
class IDataGeoPolygon;
class IDataGeoRectangle;
class IDataImage;
class IDataImageChannel;
class IDataModRegionPointcloud;
class IDataPointcloudXYZI;

namespace fbs = WebVisualization::Fbs;
using Fbb = flatbuffers::FlatBufferBuilder;
using EntryOffset = flatbuffers::Offset<fbs::TreeDataEntry>;

// The encoding asked of an image encoder.
enum EnumImgType : int { E_IMG_TYPE_BITMAP = 17, E_IMG_TYPE_JPEG = 18 };

class FbbSerializer {
 public:
  // The entry of the node at `path` below `root`; the not-available entry when no
  // node is there; 0 (nothing written) for a class outside the dispatch.
  static EntryOffset serializeIDataNode(const std::string& path, IData& root, Fbb& fbb);
  static EntryOffset generateTreeData(Fbb& fbb, fbs::NodeData type, flatbuffers::Offset<void> value,
                                      flatbuffers::Offset<flatbuffers::String> path,
                                      bool notAvailable);
  static EntryOffset writeNotAvailable(const std::string& path, Fbb& fbb);

  // Basic values (FbbSerializer.cpp).
  template <typename TNumber>
  static EntryOffset serializeNumber(const TNumber& node, Fbb& fbb);
  static EntryOffset serialize(const IDataBasicBool& node, Fbb& fbb);
  static EntryOffset serialize(const IDataBasicDouble& node, Fbb& fbb);
  static EntryOffset serialize(const IDataBasicString& node, Fbb& fbb);
  static EntryOffset serialize(const IDataBasicEnum& node, Fbb& fbb);

  // Geometry values in chip coordinates (FbbSerializerGeo.cpp). A missing child
  // or value source leaves its field out, never dereferences null.
  static fbs::Point3D mapPointToTL(const IDataGeoPoint& point);
  static fbs::Point3D mapPointToTL(const IDataGeoPoint& point, const IDataGeoCoordinate* coordinate);
  static fbs::CoordinatePoint mapCoordinatePointToTL(const IDataGeoPoint& point);
  static flatbuffers::Offset<fbs::GeoArcValue> createArcObject(IDataGeoArc& arc, Fbb& fbb);
  static EntryOffset serialize(IDataGeoPoint& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoLine& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoLineResult& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoArc& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoArcResult& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoCircle& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoCoordinate& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoRectangle& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoBox& node, Fbb& fbb);
  static EntryOffset serialize(IDataGeoPolygon& node, Fbb& fbb);

  // Raster and point values (FbbSerializerImage.cpp).
  static EntryOffset serialize(IDataImage& node, Fbb& fbb);
  static EntryOffset serialize(IDataImageChannel& node, Fbb& fbb);
  static EntryOffset serialize(IDataPointcloudXYZI& node, Fbb& fbb);
  static EntryOffset serialize(IDataModRegionPointcloud& node, Fbb& fbb);
  static void serializeGenericImage(IDataImage& image, std::vector<uint8_t>& out, EnumImgType type);
  static void serializeCameraImage(IDataDevCamera& camera, std::vector<uint8_t>& out,
                                   EnumImgType type);
  static void serializeDevInputImage(IDataDevInput& device, std::vector<uint8_t>& out,
                                     EnumImgType type);

  // The entry every value serializer ends with: the node's own path, its state 5
  // as not available.
  static EntryOffset finishEntry(const IData& node, fbs::NodeData type,
                                 flatbuffers::Offset<void> value, Fbb& fbb);
};
