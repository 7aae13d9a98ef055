/*
 * Picks the serializer for a node of the tree and writes the entries of the basic value types. The
 * path is looked up, the node's dynamic type selects an overload, and that overload builds its
 * value and lets finishEntry wrap it with path and state. A flatbuffer table cannot be built while
 * another is open, so strings and inner tables are finished before the table that refers to them
 * starts; this fixes the order of calls throughout.
 */
#include "visualization/FbbSerializer.h"

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoResults.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModRegionPointcloud.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

bool isError(const IData& node) { return node.s32GetState() == IData::kStateError; }

// One row of the dispatch: a derived class comes before its base.
template <typename T>
bool tryAs(IData* node, Fbb& fbb, EntryOffset& out) {
  // A mismatch gives null and leaves out untouched, so the next row can be tried.
  auto* typed = dynamic_cast<T*>(node);
  if (typed == nullptr) return false;
  // The two integer classes have no serialize overload and go straight to the number template; the
  // branch not taken is not instantiated.
  if constexpr (std::is_same_v<T, IDataBasicInt> || std::is_same_v<T, IDataBasicInt64>) {
    out = FbbSerializer::serializeNumber(*typed, fbb);
  } else {
    out = FbbSerializer::serialize(*typed, fbb);
  }
  return true;
}

template <typename... T>
EntryOffset dispatch(IData* node, Fbb& fbb) {
  // Remains a null offset when no row matches. The fold stops at the first match, so the order of
  // the types decides.
  EntryOffset out;
  (void)(tryAs<T>(node, fbb, out) || ...);
  return out;
}

}  // namespace

EntryOffset FbbSerializer::serializeIDataNode(const std::string& path, IData& root, Fbb& fbb) {
  IData* node = root.poGetIDataByPath(path);
  if (node == nullptr) return writeNotAvailable(path, fbb);
  // The line and arc results stand before the plain line and arc: the other way round the base
  // would match first and their extra points would be lost.
  return dispatch<IDataImage, IDataPointcloudXYZI, IDataBasicInt, IDataBasicInt64, IDataBasicBool,
                  IDataBasicDouble, IDataBasicString, IDataBasicEnum, IDataGeoPoint,
                  IDataGeoLineResult, IDataGeoLine, IDataGeoArcResult, IDataGeoArc, IDataGeoCircle,
                  IDataGeoCoordinate, IDataGeoRectangle, IDataGeoPolygon, IDataImageChannel,
                  IDataModRegionPointcloud, IDataGeoBox>(node, fbb);
}

EntryOffset FbbSerializer::generateTreeData(Fbb& fbb, fbs::NodeData type,
                                            flatbuffers::Offset<void> value,
                                            flatbuffers::Offset<flatbuffers::String> path,
                                            bool notAvailable) {
  fbs::TreeDataEntryBuilder entry(fbb);
  entry.add_data_type(type);
  // A null offset means the caller has nothing to give, and the field stays absent.
  if (!value.IsNull()) entry.add_data(value);
  if (!path.IsNull()) entry.add_path(path);
  entry.add_not_available(notAvailable);
  return entry.Finish();
}

EntryOffset FbbSerializer::writeNotAvailable(const std::string& path, Fbb& fbb) {
  auto value = fbs::CreateNotAvailable(fbb);
  auto pathOffset = fbb.CreateString(path);
  return generateTreeData(fbb, fbs::NodeData_NotAvailable, value.Union(), pathOffset, true);
}

EntryOffset FbbSerializer::finishEntry(const IData& node, fbs::NodeData type,
                                       flatbuffers::Offset<void> value, Fbb& fbb) {
  auto path = fbb.CreateString(node.oGetPath());
  // Only this one state sets the flag; an error travels in the value's own error field.
  return generateTreeData(fbb, type, value, path,
                          node.s32GetState() == IData::kStateNotAvailable);
}

template <typename TNumber>
EntryOffset FbbSerializer::serializeNumber(const TNumber& node, Fbb& fbb) {
  fbs::NumberValueBuilder value(fbb);
  // 64-bit integers go to the nearest double; an absent field reads as 0.
  const double v = static_cast<double>(node.value());
  // The limits lose precision as the value does: 9007199254740993 becomes 9007199254740992.
  const double lo = static_cast<double>(node.minimum());
  const double hi = static_cast<double>(node.maximum());
  // A NaN compares unequal to 0.0 and is therefore written.
  if (v != 0.0) value.add_value(v);
  if (lo != 0.0) value.add_min(lo);
  if (hi != 0.0) value.add_max(hi);
  value.add_error(isError(node));
  value.add_in_range(node.bInRange());
  // Finish() runs while the arguments are evaluated, before finishEntry creates the path string,
  // which must not happen with the table still open.
  return finishEntry(node, fbs::NodeData_NumberValue, value.Finish().Union(), fbb);
}
// The template body is visible only in this source file, so other files can link only to
// instantiations made here.
template EntryOffset FbbSerializer::serializeNumber(const IDataBasicInt&, Fbb&);
template EntryOffset FbbSerializer::serializeNumber(const IDataBasicInt64&, Fbb&);

EntryOffset FbbSerializer::serialize(const IDataBasicDouble& node, Fbb& fbb) {
  return serializeNumber(node, fbb);
}

EntryOffset FbbSerializer::serialize(const IDataBasicBool& node, Fbb& fbb) {
  auto value = fbs::CreateBoolValue(fbb, node.bInRange(), isError(node));
  return finishEntry(node, fbs::NodeData_BoolValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(const IDataBasicString& node, Fbb& fbb) {
  auto text = fbb.CreateString(node.value());
  auto value = fbs::CreateStringValue(fbb, text, isError(node));
  return finishEntry(node, fbs::NodeData_StringValue, value.Union(), fbb);
}

EntryOffset FbbSerializer::serialize(const IDataBasicEnum& node, Fbb& fbb) {
  // Only the text is sent, not the number behind it.
  auto text = fbb.CreateString(node.oValueAsText());
  auto value = fbs::CreateEnumValue(fbb, text, isError(node), node.bInRange());
  return finishEntry(node, fbs::NodeData_EnumValue, value.Union(), fbb);
}
