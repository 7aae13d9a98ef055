/*
 * Serves a recording device's samples to the evaluation side. getImage and getPcl both fetch the
 * record's bytes through getDataAtIndex and hand them to the matching reader, while
 * getDeviceDataCollectionVector makes one collection per device, in the list's order, with the
 * same guard and container.
 */
#include "project/ProjectDeviceDataCollection.h"

#include "platform/device/SampleReaders.h"

ProjectDeviceDataCollection::ProjectDeviceDataCollection(
    std::shared_ptr<TeachPlusFilter::DeviceFilterInformation> device,
    std::shared_ptr<RecordListGuard> guard, std::shared_ptr<FileContainerInterface> container)
    : m_poGuard(std::move(guard)), m_poDevice(std::move(device)), m_poContainer(std::move(container)) {}

int32_t ProjectDeviceDataCollection::collectionType() {
  MutexLock lock(m_poGuard->mutex);
  if (m_poDevice->type == ImagePclType::IMAGE) return 1;
  if (m_poDevice->type == ImagePclType::PCL) return 2;
  return 0;
}

uint32_t ProjectDeviceDataCollection::collectionSize() {
  MutexLock lock(m_poGuard->mutex);
  return static_cast<uint32_t>(m_poDevice->records.size());
}

std::string ProjectDeviceDataCollection::deviceName() {
  MutexLock lock(m_poGuard->mutex);
  return m_poDevice->name;
}

// With three records, indexes 0 to 2 give true and 3 gives false. The bound is checked here again
// because the records may change after a caller asked for collectionSize.
bool ProjectDeviceDataCollection::getDataAtIndex(uint32_t index, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string fileName;
  {
    // The name is copied out under the guard, so the file can be read after the guard is released,
    // even if a reload changes the entry meanwhile.
    MutexLock lock(m_poGuard->mutex);
    if (index >= m_poDevice->records.size()) return false;
    fileName = m_poDevice->records[index].fileName;
  }
  // A missing or empty record file (a gap) reads as no bytes.
  m_poContainer->getFile(fileName, bytes);
  return true;
}

DeviceDataCollection::Image ProjectDeviceDataCollection::getImage(uint32_t index) {
  std::vector<uint8_t> bytes;
  if (!getDataAtIndex(index, bytes)) return nullptr;
  return Device::ImageReader::loadImage(bytes);
}

DeviceDataCollection::PointCloud ProjectDeviceDataCollection::getPcl(uint32_t index) {
  std::vector<uint8_t> bytes;
  if (!getDataAtIndex(index, bytes)) return nullptr;
  return Device::PointCloudReader::loadPointcloud(bytes);
}

// The guard is held for the whole walk over m_oDevices; the collections' constructor does not take
// it itself.
std::shared_ptr<DeviceDataCollectionList> TeachPlusFilter::getDeviceDataCollectionVector() {
  MutexLock lock(m_poGuard->mutex);
  auto list = std::make_shared<DeviceDataCollectionList>();
  for (const DevicePtr& device : m_oDevices) {
    list->push_back(std::make_shared<ProjectDeviceDataCollection>(device, m_poGuard, m_poContainer));
  }
  return list;
}
