#pragma once
// The tree's input device: the node through which a project reads its sensor.
// Counts the updates it is asked for, so callers can be observed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/idata/ChunkMapping.h"
#include "platform/idata/IData.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

namespace Device {
class DeviceUse;
}
class InputCollectionBase;

class IDataDevInput : public IData {
 public:
  // The result its image carries: the mean grey level of the current frame.
  static constexpr const char* kGreyLevel = "Grey Level";

  explicit IDataDevInput(const std::string& description = "Device Input");
  // With the identifier of its device (see oGetDeviceIdentifier).
  IDataDevInput(const std::string& description, const std::string& identifier);
  // Lets go of its device.
  ~IDataDevInput() override;

  // The next wait for a valid tree state is a long one (a slow device start).
  // Process-wide; any thread.
  static bool getDoLongWaitOnce() { return s_bDoLongWaitOnce.load(); }
  static void setDoLongWaitOnce(bool on) { s_bDoLongWaitOnce.store(on); }

  // Non-zero while the device behind the node is busy with a sample.
  uint32_t u32GetBusy() const { return m_u32Busy.load(); }
  void vSetBusy(uint32_t busy) { m_u32Busy.store(busy); }

  // Whether the device acquires samples (a device-acquisition command switches it).
  bool bAcquiring() const { return m_bAcquiring.load(); }
  void vSetAcquiring(bool on) { m_bAcquiring.store(on); }

  // The current sample: the first image or point-cloud child, or null.
  IData* data() const;
  // What data() holds: 1 an image, 2 a point cloud, 0 nothing.
  int s32DataKind() const;
  // 1 for a grey frame (or none), 2 for a colour one.
  int colorType() const;
  // The device's name, the folder of its records in a teach-plus project.
  std::string oGetDeviceName() const { return oGetDescription(); }
  // The sample as a record file: an image as a bitmap (grey or BGRA, as its
  // first channel), a point cloud as x, y, z, intensity floats. The format is
  // accepted (0) and changes nothing. Nothing is appended without a sample.
  void saveMainDataToBuffer(std::vector<uint8_t>& bytes, int format);

  // A run first takes its frame: during playback the sample its device holds
  // (the state is an error while the device holds none), otherwise the sensor's
  // next frame when the sensor script names its shape
  // (Device::Manager::scriptedSample); then the grey level, then the children.
  void vRun(int mode) override REQUIRES(g_RunMutex);

  // The identifier of the device of the device library the node uses; a node
  // without one uses the device named like itself.
  const std::string& oGetDeviceIdentifier() const REQUIRES(g_RunMutex) { return m_oIdentifier; }
  void vSetDeviceIdentifier(const std::string& identifier) REQUIRES(g_RunMutex) {
    m_oIdentifier = identifier;
  }
  // Takes up the device of that identifier from the device manager (made when
  // missing and `create` is set) and lets go of the one before; the device
  // plays the node's input collection. False without a manager or device.
  bool connectToDevice(const std::string& identifier, bool create) REQUIRES(g_RunMutex);
  bool bConnected() const REQUIRES(g_RunMutex) { return m_poUse != nullptr; }
  // Teach-plus playback: the collection the node's device plays; the node
  // owns it. Null before a playback load.
  void setInputCollection(InputCollectionBase* collection) REQUIRES(g_RunMutex);
  InputCollectionBase* getInputCollection() const REQUIRES(g_RunMutex) {
    return m_poCollection.get();
  }

  // Reads the device's features again (after a connection change); 0.
  int nUpdateDevice(bool /*force*/) {
    m_u64Updates.fetch_add(1);
    return 0;
  }
  // Takes the device identifiers of a reloaded registry.
  void refreshIDataDeviceIdentifiers() { m_u64Refreshes.fetch_add(1); }

  // The chunk settings of the record played.
  using ChunkPairs = std::vector<std::pair<std::string, std::string>>;
  void setChunkData(const ChunkPairs& pairs) {
    MutexLock lock(m_oChunkMutex);
    m_oChunk = pairs;
  }
  ChunkPairs chunkData() const {
    MutexLock lock(m_oChunkMutex);
    return m_oChunk;
  }

  // The chunk settings of the device, in the order they were mapped. A mapping
  // names its node by its path below the device, so that a node removed from
  // the subtree drops out of the list.
  // False, and nothing mapped, for a node outside the device's subtree.
  bool bAddChunkMapping(const IData& node, Backup::State state) REQUIRES(g_RunMutex);
  std::vector<ChunkMapping> getChunkMappings() REQUIRES(g_RunMutex);

  uint64_t u64Updates() const { return m_u64Updates.load(); }
  uint64_t u64IdentifierRefreshes() const { return m_u64Refreshes.load(); }

 private:
  void vTakeFrame() REQUIRES(g_RunMutex);
  std::atomic<uint32_t> m_u32Busy{0};      // atomic
  std::atomic<bool> m_bAcquiring{true};    // atomic
  std::atomic<uint64_t> m_u64Updates{0};   // atomic
  std::atomic<uint64_t> m_u64Refreshes{0};  // atomic
  std::string m_oIdentifier GUARDED_BY(g_RunMutex);
  std::shared_ptr<InputCollectionBase> m_poCollection GUARDED_BY(g_RunMutex);
  std::unique_ptr<Device::DeviceUse> m_poUse GUARDED_BY(g_RunMutex);
  mutable Mutex m_oChunkMutex;
  ChunkPairs m_oChunk GUARDED_BY(m_oChunkMutex);
  uint64_t m_u64Frames GUARDED_BY(g_RunMutex) = 0;  // run-engine thread
  struct MappedPath {
    std::string below;  // the node's path after the device's own
    Backup::State state;
  };
  std::vector<MappedPath> m_oChunkMappings GUARDED_BY(g_RunMutex);

  static inline std::atomic<bool> s_bDoLongWaitOnce{false};  // atomic
};
