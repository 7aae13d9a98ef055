/*
 * Turns the transfer records into bytes and back. Each record has a write and a read overload that
 * go through the fields in the same order, so a field added or moved in one must change in the
 * other. The public templates wrap the payload or adapter in a ByteWriter or ByteReader and pick
 * the overload by record type; success is asked of the reader once, at the end.
 * takeSampleFromMessage repeats the sample record's order by hand and has to follow it too.
 */
#include "project/TransferRecords.h"

#include "MessageQueue/Message.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "project/BinaryCodec.h"

namespace {

using ChunkData = TeachPlusSaveDspToArmData::ChunkData;

// A chunk pair takes at least its two counts.
constexpr std::size_t kMinPairBytes = 16;
// A chunk takes at least the count of its controller text and the count of its pairs.
constexpr std::size_t kMinChunkBytes = 16;

void writeChunk(ByteWriter& w, const ChunkData& chunk) {
  w.text(chunk.controller);
  w.count(chunk.pairs.size());
  for (const auto& pair : chunk.pairs) {
    w.text(pair.name);
    w.text(pair.value);
  }
}

void readChunk(ByteReader& r, ChunkData& chunk) {
  r.text(chunk.controller);
  // The minimum size lets the reader judge the count before resize allocates: 160 bytes cannot
  // hold more than 10 pairs.
  chunk.pairs.resize(r.count(kMinPairBytes));
  for (auto& pair : chunk.pairs) {
    r.text(pair.name);
    r.text(pair.value);
  }
}

void write(ByteWriter& w, const RunFastData& d) {
  w.text(d.linkResult);
  w.u32List(d.positions);
  w.count(d.chunkData.size());
  for (const auto& chunk : d.chunkData) writeChunk(w, chunk);
}

void read(ByteReader& r, RunFastData& d) {
  r.text(d.linkResult);
  r.u32List(d.positions);
  d.chunkData.resize(r.count(kMinChunkBytes));
  for (auto& chunk : d.chunkData) readChunk(r, chunk);
}

// The sample must stay the last field, because takeSampleFromMessage takes the payload's tail as
// the sample.
void write(ByteWriter& w, const TeachPlusSaveDspToArmData& d) {
  writeChunk(w, d.chunkData);
  w.s32(d.index);
  w.s32(d.limit);
  w.text(d.deviceName);
  w.bytes(d.sample);
}

void read(ByteReader& r, TeachPlusSaveDspToArmData& d) {
  readChunk(r, d.chunkData);
  d.index = r.s32();
  d.limit = r.s32();
  r.text(d.deviceName);
  r.bytes(d.sample);
}

// content is a reference bound when the record is constructed, so it is neither written here nor
// set by read.
void write(ByteWriter& w, const ProjectArmToDspData& d) {
  w.s32(d.kind);
  w.optionalInt(d.newProjectType);
  w.text(d.fileName);
  w.text(d.author);
  w.boolean(d.teachPlus);
  w.textList(d.identifiers);
  w.optionalInt(d.focus);
  w.u32Map(d.results);
}

void read(ByteReader& r, ProjectArmToDspData& d) {
  d.kind = r.s32();
  r.optionalInt(d.newProjectType);
  r.text(d.fileName);
  r.text(d.author);
  d.teachPlus = r.boolean();
  r.textList(d.identifiers);
  r.optionalInt(d.focus);
  r.u32Map(d.results);
}

void write(ByteWriter& w, const ProjectDspToArmData& d) {
  w.text(d.user);
  w.text(d.version);
  w.text(d.fileName);
  w.text(d.deviceName);
  w.bytes(d.sample);
  w.s32(d.sampleType);
  w.u32Map(d.results);
}

void read(ByteReader& r, ProjectDspToArmData& d) {
  r.text(d.user);
  r.text(d.version);
  r.text(d.fileName);
  r.text(d.deviceName);
  r.bytes(d.sample);
  d.sampleType = r.s32();
  r.u32Map(d.results);
}

}  // namespace

template <typename T>
void serializeToMessage(const T& record, Message& message) {
  VectorAdapter out(message.data());
  // The writer adds at the adapter's end, so without this the record would land behind the old
  // payload.
  out.clear();
  ByteWriter w(out);
  write(w, record);
}

template <typename T>
bool deserializeFromMessage(T& record, const Message& message) {
  ByteReader r(message.data().data(), message.data().size());
  read(r, record);
  // On false the record may already hold some of the fields read, so the caller should not use it.
  return r.ok();
}

template <typename T>
void BinarySerializer::serialize(const T& record, ContainerAdapter& out) {
  ByteWriter w(out);
  write(w, record);
}

template <typename T, typename Adapter>
bool BinarySerializer::deserialize(T& record, const Adapter& in) {
  ByteReader r(in.data(), in.size());
  read(r, record);
  return r.ok();
}

bool takeSampleFromMessage(TeachPlusSaveDspToArmData& record, Message& message) {
  std::vector<uint8_t>& payload = message.data();
  ByteReader r(payload.data(), payload.size());
  readChunk(r, record.chunkData);
  record.index = r.s32();
  record.limit = r.s32();
  r.text(record.deviceName);
  // This reads only the sample's length; the sample bytes themselves are still unread, so
  // remaining() should equal it.
  const std::size_t n = r.count(1);
  // The match must be exact because the erase below counts back from the end: bytes after the
  // sample would shift the cut. On failure the other fields may have been overwritten, but the
  // sample and payload are untouched.
  if (!r.ok() || r.remaining() != n) return false;
  // Drops the fields in front of the sample. With a payload of 100 bytes and n of 60, the first 40
  // go and the rest moves down within the same buffer. The reader still points into that buffer
  // and must not be used from here on.
  payload.erase(payload.begin(), payload.end() - static_cast<std::ptrdiff_t>(n));
  record.sample.swap(payload);
  // After the swap the payload holds the record's former sample, which is dropped here.
  payload.clear();
  return true;
}

// The templates are defined in this source file, so other sources can link only against the
// combinations instantiated here; a new record or adapter type needs its own line.
template void serializeToMessage<RunFastData>(const RunFastData&, Message&);
template bool deserializeFromMessage<RunFastData>(RunFastData&, const Message&);
template void serializeToMessage<TeachPlusSaveDspToArmData>(const TeachPlusSaveDspToArmData&, Message&);
template bool deserializeFromMessage<TeachPlusSaveDspToArmData>(TeachPlusSaveDspToArmData&,
                                                                const Message&);
template void BinarySerializer::serialize<ProjectArmToDspData>(const ProjectArmToDspData&,
                                                               ContainerAdapter&);
template void BinarySerializer::serialize<ProjectDspToArmData>(const ProjectDspToArmData&,
                                                               ContainerAdapter&);
template bool BinarySerializer::deserialize<ProjectArmToDspData, MultiVectorAdapter>(
    ProjectArmToDspData&, const MultiVectorAdapter&);
template bool BinarySerializer::deserialize<ProjectDspToArmData, MultiVectorAdapter>(
    ProjectDspToArmData&, const MultiVectorAdapter&);
