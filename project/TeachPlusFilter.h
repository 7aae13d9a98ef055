#pragma once
// The teach-plus record list of a project (its "filter.xml"): per recording
// device the ordered records, each naming its file in the project container,
// with client marks, a playback switch, the last result and chunk settings.
// Most operations work on the first device.
//
// Device entries are kept through shared pointers: the device data
// collections handed to the evaluation side share them, so that a reload of
// "filter.xml" or a closed project leaves them reading the entry they had.
// Every access to an entry goes through m_poGuard, which the collections share.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/idata/DeviceDataCollection.h"
#include "project/TransferRecords.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

class FileContainerInterface;

namespace ImagePclType {
enum Values : int32_t { IMAGE = 0, PCL = 1, UNDEFINED = 2, NO_DEVICE = 3 };
}

// The record list's guard. Innermost: taken after the tree and the project
// owner's mutex, nothing taken under it.
struct RecordListGuard {
  Mutex mutex ACQUIRED_AFTER(g_RunMutex);
};

class TeachPlusFilter {
 public:
  using ChunkData = TeachPlusSaveDspToArmData::ChunkData;

  struct Data {
    int32_t id = -1;
    std::string fileName;
    int32_t plus = 0;
    int32_t star = 0;
    int32_t select = 0;
    int32_t filtration = 0;
    int32_t result = 0;
    ChunkData chunkData;
  };

  struct DeviceFilterInformation {
    std::string name;
    ImagePclType::Values type = ImagePclType::UNDEFINED;
    std::vector<Data> records;
    std::string chunkController;
    std::vector<std::string> chunkNames;

    std::string getType() const;
    void setType(const std::string& text);
    bool operator==(const DeviceFilterInformation& other) const { return name == other.name; }
  };

  // Bounds on what a file read from a client may make: chunk names per
  // device, and chunk pairs over all its records (names times records).
  static constexpr uint32_t kMaxChunkPairs = 1000;
  static constexpr uint32_t kMaxChunkCells = 1u << 18;

  explicit TeachPlusFilter(std::shared_ptr<FileContainerInterface> container);
  TeachPlusFilter(const TeachPlusFilter&) = delete;
  TeachPlusFilter& operator=(const TeachPlusFilter&) = delete;

  int32_t size() const;
  bool hasNoValidData() const;
  void init(const std::string& device, ImagePclType::Values type);
  void addRecord(const std::string& device, uint32_t id, const std::string& fileName,
                 ImagePclType::Values type);
  void addRecord(const std::string& device, uint32_t id, const std::string& fileName,
                 ImagePclType::Values type, ChunkData& chunk);
  ImagePclType::Values getDataType(const std::string& device) const;
  static std::string getRecordFilename(const std::string& device, uint32_t number,
                                       ImagePclType::Values type);
  std::vector<int32_t> findGaps(const std::string& device) const;
  void sortRecords(const std::string& device);
  // False, with nothing changed, without a device or for a position beyond
  // the end (an index from a client).
  bool addRecordAtPosition(uint32_t position, boost::filesystem::path& fileName);
  bool removeRecordAtPosition(uint32_t position, boost::filesystem::path& fileName);
  std::vector<uint32_t> getNonFilteredEntries(uint32_t start);
  std::vector<ChunkData> getChunk() const;
  void clearResults();
  // Keys that name no record of the first device are skipped.
  void setPointureResults(const std::map<uint32_t, uint32_t>& results);
  std::map<uint32_t, uint32_t> getPointureResults() const;
  void toResultsBlob(std::vector<uint8_t>& bytes) const;

  // "filter.xml" (TeachPlusFilterXml.cpp).
  void toXmlData(std::vector<uint8_t>& bytes) const;
  void fromXmlData(const std::vector<uint8_t>& bytes);

  std::shared_ptr<DeviceDataCollectionList> getDeviceDataCollectionVector();

  // Deep copies of the devices, for readers that want the whole list.
  std::vector<DeviceFilterInformation> devices() const;

  int32_t plusFilter() const;
  int32_t starFilter() const;
  int32_t selectFilter() const;
  int32_t resultFilter() const;
  std::string linkResult() const;

 private:
  using DevicePtr = std::shared_ptr<DeviceFilterInformation>;
  DevicePtr find(const std::string& device) const REQUIRES(m_poGuard->mutex);
  DeviceFilterInformation* first() const REQUIRES(m_poGuard->mutex);

  const std::shared_ptr<RecordListGuard> m_poGuard;
  std::vector<DevicePtr> m_oDevices GUARDED_BY(m_poGuard->mutex);
  int32_t m_s32PlusFilter GUARDED_BY(m_poGuard->mutex) = -1;
  int32_t m_s32StarFilter GUARDED_BY(m_poGuard->mutex) = -1;
  int32_t m_s32SelectFilter GUARDED_BY(m_poGuard->mutex) = -1;
  int32_t m_s32ResultFilter GUARDED_BY(m_poGuard->mutex) = -1;
  std::string m_sLinkResult GUARDED_BY(m_poGuard->mutex);
  std::shared_ptr<FileContainerInterface> m_poContainer;  // set once
};
