/*
 * Keeps an ordered record list for each device behind one shared mutex and edits it by device name
 * or, where positions are used, on the first device. Methods that touch the list take the lock
 * themselves, while find() and first() expect it to be held. Inserting and removing by position
 * shift the ids of the records behind, so ids that matched their positions still do. Results are
 * exchanged by position too, not by id.
 */
#include "project/TeachPlusFilter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

using Lock = MutexLock;

std::string TeachPlusFilter::DeviceFilterInformation::getType() const {
  if (type == ImagePclType::IMAGE) return "IMAGE";
  if (type == ImagePclType::PCL) return "PCL";
  return "undefined";
}

// The match is exact, case included, and any other text gives UNDEFINED. NO_DEVICE therefore does
// not survive a trip through getType(), which writes it as "undefined".
void TeachPlusFilter::DeviceFilterInformation::setType(const std::string& text) {
  type = text == "PCL" ? ImagePclType::PCL : text == "IMAGE" ? ImagePclType::IMAGE
                                                            : ImagePclType::UNDEFINED;
}

// The guard is an object of its own, so collections that share it can still lock it after this
// filter is gone.
TeachPlusFilter::TeachPlusFilter(std::shared_ptr<FileContainerInterface> container)
    : m_poGuard(std::make_shared<RecordListGuard>()), m_poContainer(std::move(container)) {}

TeachPlusFilter::DevicePtr TeachPlusFilter::find(const std::string& device) const {
  for (const DevicePtr& d : m_oDevices) {
    if (d->name == device) return d;
  }
  return nullptr;
}

// The plain pointer is good only while the lock is held, since a change of the list may free the
// entry.
TeachPlusFilter::DeviceFilterInformation* TeachPlusFilter::first() const {
  return m_oDevices.empty() ? nullptr : m_oDevices.front().get();
}

int32_t TeachPlusFilter::size() const {
  Lock lock(m_poGuard->mutex);
  std::size_t total = 0;
  for (const DevicePtr& d : m_oDevices) total += d->records.size();
  return static_cast<int32_t>(total);
}

bool TeachPlusFilter::hasNoValidData() const {
  Lock lock(m_poGuard->mutex);
  std::size_t total = 0;
  for (const DevicePtr& d : m_oDevices) total += d->records.size();
  // None at all is no valid data, and two or more count as valid without a look at their names. A
  // single record must belong to the first device and name a file; if it belongs to the second
  // device, the first one's list is empty and the answer is true.
  if (total != 1) return total == 0;
  const DeviceFilterInformation* device = first();
  return device->records.empty() || device->records.front().fileName.empty();
}

void TeachPlusFilter::init(const std::string& device, ImagePclType::Values type) {
  Lock lock(m_poGuard->mutex);
  // A device that is already listed keeps its type and records. The first one ever added becomes
  // the device that first() returns.
  if (find(device)) return;
  auto entry = std::make_shared<DeviceFilterInformation>();
  entry->name = device;
  entry->type = type;
  m_oDevices.push_back(std::move(entry));
}

void TeachPlusFilter::addRecord(const std::string& device, uint32_t id, const std::string& fileName,
                                ImagePclType::Values type) {
  ChunkData none;
  addRecord(device, id, fileName, type, none);
}

void TeachPlusFilter::addRecord(const std::string& device, uint32_t id, const std::string& fileName,
                                ImagePclType::Values type, ChunkData& chunk) {
  Data record;
  record.id = static_cast<int32_t>(id);
  record.fileName = fileName;
  // The chunk is moved out and then reset, so the caller gets back an empty one it can fill again.
  // One without pairs is left as it is and the record keeps its default.
  if (!chunk.pairs.empty()) {
    record.chunkData = std::move(chunk);
    chunk = ChunkData();
  }
  Lock lock(m_poGuard->mutex);
  DevicePtr entry = find(device);
  if (!entry) {
    entry = std::make_shared<DeviceFilterInformation>();
    entry->name = device;
    entry->type = type;
    m_oDevices.push_back(entry);
  } else if (entry->type == ImagePclType::UNDEFINED) {
    // A device registered without a known type takes it from the record; a known type is not
    // changed by a differing one.
    entry->type = type;
  }
  // Appended whatever its id is, so records arriving out of order need sortRecords() afterwards.
  entry->records.push_back(std::move(record));
}

ImagePclType::Values TeachPlusFilter::getDataType(const std::string& device) const {
  Lock lock(m_poGuard->mutex);
  DevicePtr entry = find(device);
  // NO_DEVICE means the name is not listed, as opposed to UNDEFINED for a listed device whose type
  // is not known.
  return entry ? entry->type : ImagePclType::NO_DEVICE;
}

// Device "cam", number 42 and IMAGE give "cam/0000000042.bmp", and "cam/" gives the same. Ten
// digits hold every 32-bit number, so the names sort in number order. A type without a file ending
// gives an empty string, which addRecordAtPosition() treats as a failure.
std::string TeachPlusFilter::getRecordFilename(const std::string& device, uint32_t number,
                                               ImagePclType::Values type) {
  const char* ending = type == ImagePclType::IMAGE ? ".bmp" : type == ImagePclType::PCL ? ".xyzi" : nullptr;
  if (!ending) return std::string();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", number);
  std::string name = device;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + digits + ending;
}

std::vector<int32_t> TeachPlusFilter::findGaps(const std::string& device) const {
  Lock lock(m_poGuard->mutex);
  std::vector<int32_t> gaps;
  DevicePtr entry = find(device);
  if (!entry) return gaps;
  const std::size_t n = entry->records.size();
  std::vector<bool> seen(n, false);
  for (const Data& r : entry->records) {
    // Only ids from 0 to n-1 count. With ids 0, 1 and 3 there are three records, 3 is out of
    // range, and the result is the gap 2; a duplicate id leaves a gap in the same way.
    if (r.id >= 0 && static_cast<std::size_t>(r.id) < n) seen[static_cast<std::size_t>(r.id)] = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i]) gaps.push_back(static_cast<int32_t>(i));
  }
  return gaps;
}

void TeachPlusFilter::sortRecords(const std::string& device) {
  Lock lock(m_poGuard->mutex);
  DevicePtr entry = find(device);
  if (!entry) return;
  // Records with equal ids may end up in either order, as std::sort is not stable.
  std::sort(entry->records.begin(), entry->records.end(),
            [](const Data& a, const Data& b) { return a.id < b.id; });
}

namespace {

// The number in a record's file name: up to 10 characters after the first
// "/" (or from the start), read like strtol; no digits count as 0.
int64_t recordNumber(const std::string& fileName) {
  const std::size_t slash = fileName.find('/');
  // With the slash as last character the start equals the length, for which substr() returns an
  // empty string instead of throwing. Ten characters also keep the value far inside int64_t.
  const std::string digits = fileName.substr(slash == std::string::npos ? 0 : slash + 1, 10);
  std::size_t i = 0;
  while (i < digits.size() && std::isspace(static_cast<unsigned char>(digits[i]))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  int64_t value = 0;
  while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i]))) {
    value = value * 10 + (digits[i++] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

bool TeachPlusFilter::addRecordAtPosition(uint32_t position, boost::filesystem::path& fileName) {
  Lock lock(m_poGuard->mutex);
  DeviceFilterInformation* device = first();
  // A position equal to the number of records is allowed and appends.
  if (!device || position > device->records.size()) return false;
  // Starting at -1 makes the first file number 0. Otherwise the new number follows the largest one
  // in use, not the position: with files 0, 1 and 5, an insert at position 1 is named with 6 and
  // so collides with none of them.
  int64_t largest = -1;
  for (const Data& r : device->records) largest = std::max(largest, recordNumber(r.fileName));
  // Ten digits hold at most 9999999999: beyond 2^32-1 no new name is unique.
  if (largest + 1 > static_cast<int64_t>(UINT32_MAX)) return false;
  const std::string name =
      getRecordFilename(device->name, static_cast<uint32_t>(largest + 1), device->type);
  if (name.empty()) return false;
  fileName = name;
  // Makes room for the new id: inserting at 1 into ids 0, 1, 2 turns the last two into 2 and 3.
  for (std::size_t i = position; i < device->records.size(); ++i) device->records[i].id += 1;
  Data record;
  record.id = static_cast<int32_t>(position);
  record.fileName = name;
  // A filter value of -1 means not set. The others are copied into the new record, so that it
  // matches the filters in force.
  if (m_s32PlusFilter != -1) record.plus = m_s32PlusFilter;
  if (m_s32ResultFilter != -1) record.result = m_s32ResultFilter;
  if (m_s32SelectFilter != -1) record.select = m_s32SelectFilter;
  if (m_s32StarFilter != -1) record.star = m_s32StarFilter;
  // Gives the record one pair with an empty value for each chunk name of the device, in the same
  // order.
  if (!device->chunkNames.empty()) {
    record.chunkData.controller = device->chunkController;
    for (const std::string& chunkName : device->chunkNames) {
      record.chunkData.pairs.push_back({chunkName, std::string()});
    }
  }
  device->records.insert(device->records.begin() + position, std::move(record));
  return true;
}

bool TeachPlusFilter::removeRecordAtPosition(uint32_t position, boost::filesystem::path& fileName) {
  Lock lock(m_poGuard->mutex);
  DeviceFilterInformation* device = first();
  // Unlike for an insert, the position must name an existing record, so one equal to the size is
  // refused.
  if (!device || position >= device->records.size()) return false;
  for (std::size_t i = position + 1; i < device->records.size(); ++i) device->records[i].id -= 1;
  // Taken before the erase, which destroys the record. The file itself is not touched here; its
  // name goes to the caller.
  fileName = device->records[position].fileName;
  device->records.erase(device->records.begin() + position);
  return true;
}

std::vector<uint32_t> TeachPlusFilter::getNonFilteredEntries(uint32_t start) {
  Lock lock(m_poGuard->mutex);
  std::vector<uint32_t> positions;
  DeviceFilterInformation* device = first();
  if (!device) return positions;
  // Returns positions, not ids, and resets the result of each record it returns; filtered records
  // and those before start keep theirs. A start beyond the end gives an empty list.
  for (std::size_t i = start; i < device->records.size(); ++i) {
    if (device->records[i].filtration != 0) continue;
    device->records[i].result = 0;
    positions.push_back(static_cast<uint32_t>(i));
  }
  return positions;
}

std::vector<TeachPlusFilter::ChunkData> TeachPlusFilter::getChunk() const {
  Lock lock(m_poGuard->mutex);
  std::vector<ChunkData> chunks;
  const DeviceFilterInformation* device = first();
  if (!device || device->chunkNames.empty()) return chunks;
  for (const Data& r : device->records) {
    // One element for each record, so an index is a record position. The controller comes from the
    // device, only the pairs from the record.
    chunks.push_back(ChunkData{device->chunkController, r.chunkData.pairs});
  }
  return chunks;
}

void TeachPlusFilter::clearResults() {
  Lock lock(m_poGuard->mutex);
  if (DeviceFilterInformation* device = first()) {
    for (Data& r : device->records) r.result = 0;
  }
}

void TeachPlusFilter::setPointureResults(const std::map<uint32_t, uint32_t>& results) {
  // Clearing first makes records missing from the map read 0. It is called before the lock is
  // taken because clearResults() takes the same one.
  clearResults();
  Lock lock(m_poGuard->mutex);
  DeviceFilterInformation* device = first();
  if (!device) return;
  for (const auto& entry : results) {
    if (entry.first < device->records.size()) {
      device->records[entry.first].result = static_cast<int32_t>(entry.second);
    }
  }
}

std::map<uint32_t, uint32_t> TeachPlusFilter::getPointureResults() const {
  Lock lock(m_poGuard->mutex);
  std::map<uint32_t, uint32_t> results;
  if (const DeviceFilterInformation* device = first()) {
    for (std::size_t i = 0; i < device->records.size(); ++i) {
      // Records with result 0 are listed too, so the map has one entry for each position.
      results[static_cast<uint32_t>(i)] = static_cast<uint32_t>(device->records[i].result);
    }
  }
  return results;
}

void TeachPlusFilter::toResultsBlob(std::vector<uint8_t>& bytes) const {
  Lock lock(m_poGuard->mutex);
  const DeviceFilterInformation* device = first();
  if (!device) return;
  bytes.resize(device->records.size());
  for (std::size_t i = 0; i < device->records.size(); ++i) {
    // Only the low byte is kept: 258 becomes 2 and -1 becomes 255. Without a device the method
    // returns earlier and leaves the vector as it was.
    bytes[i] = static_cast<uint8_t>(device->records[i].result & 0xFF);
  }
}

std::vector<TeachPlusFilter::DeviceFilterInformation> TeachPlusFilter::devices() const {
  Lock lock(m_poGuard->mutex);
  std::vector<DeviceFilterInformation> copies;
  for (const DevicePtr& d : m_oDevices) copies.push_back(*d);
  return copies;
}

int32_t TeachPlusFilter::plusFilter() const { Lock lock(m_poGuard->mutex); return m_s32PlusFilter; }
int32_t TeachPlusFilter::starFilter() const { Lock lock(m_poGuard->mutex); return m_s32StarFilter; }
int32_t TeachPlusFilter::selectFilter() const { Lock lock(m_poGuard->mutex); return m_s32SelectFilter; }
int32_t TeachPlusFilter::resultFilter() const { Lock lock(m_poGuard->mutex); return m_s32ResultFilter; }
// Returned by value, since a reference would be read after the lock is released.
std::string TeachPlusFilter::linkResult() const { Lock lock(m_poGuard->mutex); return m_sLinkResult; }
