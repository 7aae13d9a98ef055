#pragma once
// The evaluation side's view of one recording device during playback. It
// shares the device entry (and so its records) with the project's record
// list, and the project's container: a reload of "filter.xml" that names the
// device again updates the entry it reads; one that drops the device, or a
// closed project, leaves it reading what it had. Reads of the entry take the list's
// guard; the record file is read afterwards, without it.

#include <memory>
#include <vector>

#include "platform/idata/DeviceDataCollection.h"
#include "project/FileContainerInterface.h"
#include "project/TeachPlusFilter.h"

class ProjectDeviceDataCollection : public DeviceDataCollection {
 public:
  ProjectDeviceDataCollection(std::shared_ptr<TeachPlusFilter::DeviceFilterInformation> device,
                              std::shared_ptr<RecordListGuard> guard,
                              std::shared_ptr<FileContainerInterface> container);

  // Read by the device library's readers: null for a missing record or a file
  // that is no such sample (a gap's empty file).
  Image getImage(uint32_t index) override;
  PointCloud getPcl(uint32_t index) override;
  int32_t collectionType() override;
  uint32_t collectionSize() override;
  std::string deviceName() override;

  // False, with bytes empty, for an index at or beyond the records (an error,
  // not an exception: the index may come from a client).
  bool getDataAtIndex(uint32_t index, std::vector<uint8_t>& bytes);

 private:
  const std::shared_ptr<RecordListGuard> m_poGuard;
  std::shared_ptr<TeachPlusFilter::DeviceFilterInformation> m_poDevice GUARDED_BY(m_poGuard->mutex);
  std::shared_ptr<FileContainerInterface> m_poContainer;
};
