/*
 * Keeps the filter's record list and the project's files in step. Adding stores the file first and
 * lists the record only after the store succeeded. Inserting and removing go to the list first,
 * because it supplies the name of the file to write or delete. The remaining calls pass straight
 * to the filter, except gap filling, which goes through addData.
 */
#include "project/TeachPlusProjectInterface.h"

#include "project/Q_P_Project.h"

void TeachPlusProjectInterface::init(const std::string& device, ImagePclType::Values type) {
  m_oProject.filter.init(device, type);
}

bool TeachPlusProjectInterface::addData(const std::string& device, int32_t id,
                                        TeachPlusSaveDspToArmData& sample,
                                        ImagePclType::Values type) {
  const std::string name = TeachPlusFilter::getRecordFilename(device, static_cast<uint32_t>(id), type);
  // A negative id has already been converted for the name, but this test rejects it before a file
  // or record is touched. setFile stands last so that it runs only for a valid name and id.
  if (name.empty() || id < 0 || !m_oProject.setFile(name, sample.sample)) return false;
  m_oProject.filter.addRecord(device, static_cast<uint32_t>(id), name, type, sample.chunkData);
  return true;
}

bool TeachPlusProjectInterface::addData(const std::string& device, int32_t id,
                                        const std::vector<uint8_t>& bytes,
                                        ImagePclType::Values type) {
  const std::string name = TeachPlusFilter::getRecordFilename(device, static_cast<uint32_t>(id), type);
  if (name.empty() || id < 0 || !m_oProject.setFile(name, bytes)) return false;
  m_oProject.filter.addRecord(device, static_cast<uint32_t>(id), name, type);
  return true;
}

bool TeachPlusProjectInterface::insertData(int32_t position, const std::vector<uint8_t>& bytes) {
  boost::filesystem::path name;
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  if (position < 0 || !m_oProject.filter.addRecordAtPosition(static_cast<uint32_t>(position), name)) {
    return false;
  }
  return m_oProject.setFile(name, bytes);
}

bool TeachPlusProjectInterface::removeData(int32_t position) {
  boost::filesystem::path name;
  if (position < 0 ||
      !m_oProject.filter.removeRecordAtPosition(static_cast<uint32_t>(position), name)) {
    return false;
  }
  // An empty name means there is no file to delete. The record is already off the list, so the
  // outcome of the file removal does not change the result.
  if (!name.empty()) m_oProject.removeFile(name);
  return true;
}

bool TeachPlusProjectInterface::hasNoValidData() const { return m_oProject.filter.hasNoValidData(); }

int32_t TeachPlusProjectInterface::size() const { return m_oProject.filter.size(); }

void TeachPlusProjectInterface::sortRecords(const std::string& device) {
  m_oProject.filter.sortRecords(device);
}

void TeachPlusProjectInterface::fillGapsWithEmptyPointure(const std::string& device) {
  const ImagePclType::Values type = m_oProject.filter.getDataType(device);
  // Each gap gets a zero-length file and a record of the device's own type. A gap that cannot be
  // stored does not stop the ones after it.
  for (int32_t gap : m_oProject.filter.findGaps(device)) addData(device, gap, std::vector<uint8_t>(), type);
}
