#pragma once
// The records that cross between the command and the evaluation side inside a
// message payload, in the binary record encoding (project/BinaryCodec.h). The
// field order on the wire is fixed here; readers are bounded by the payload and
// report a record that ends early or counts past its end as false.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "platform/archive/ContainerAdapter.h"

class Message;
class MultiVectorAdapter;

struct TeachPlusSaveDspToArmData {
  struct ChunkData {
    struct ChunkPair {
      std::string name;
      std::string value;
    };
    std::string controller;
    std::vector<ChunkPair> pairs;
  };
  // Declaration order; the wire order is chunkData, index, limit, deviceName, sample.
  std::string deviceName;
  int32_t index = 0;
  int32_t limit = 0;
  ChunkData chunkData;
  std::vector<uint8_t> sample;
};

struct RunFastData {
  std::string linkResult;
  std::vector<uint32_t> positions;
  std::vector<TeachPlusSaveDspToArmData::ChunkData> chunkData;
};

// Parameters of a project load; content is the payload's adapter, not sent.
struct ProjectArmToDspData {
  explicit ProjectArmToDspData(ContainerAdapter& adapter) : content(adapter) {}
  int32_t kind = 0;
  boost::optional<int> newProjectType;
  std::string fileName;
  std::string author;
  bool teachPlus = false;
  std::vector<std::string> identifiers;
  ContainerAdapter& content;
  boost::optional<int> focus;
  std::map<uint32_t, uint32_t> results;
};

// What the evaluation side reports beside the serialised tree.
struct ProjectDspToArmData {
  explicit ProjectDspToArmData(ContainerAdapter& adapter) : content(adapter) {}
  std::string user;
  std::string version;
  std::string fileName;
  ContainerAdapter& content;
  std::string deviceName;
  std::vector<uint8_t> sample;
  int32_t sampleType = 0;
  std::map<uint32_t, uint32_t> results;
};

// Replaces the payload by the record / reads it from the payload's start.
template <typename T>
void serializeToMessage(const T& record, Message& message);
template <typename T>
bool deserializeFromMessage(T& record, const Message& message);
// A sample's bytes end its record: they are taken over from the payload, which
// is left empty, instead of being copied out of it. False, and the payload
// kept, when the record is not whole.
bool takeSampleFromMessage(TeachPlusSaveDspToArmData& record, Message& message);

class BinarySerializer {
 public:
  // Writes the record's fields at the adapter's end, in wire order.
  template <typename T>
  static void serialize(const T& record, ContainerAdapter& out);
  // Reads the record from the adapter's current bytes; false when it ends early.
  template <typename T, typename Adapter>
  static bool deserialize(T& record, const Adapter& in);
};
