// "filter.xml": the record list of the first device, its chunk header taken
// from the first record, and the filter defaults.
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "project/TeachPlusFilter.h"

namespace {

using Data = TeachPlusFilter::Data;

// Pads to at least three digits: cName with 1 gives cName001, with 1000 gives cName1000. Saving
// and loading both build their names here, so the padding decides whether written files can be
// read back.
std::string indexed(const char* prefix, std::size_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%03zu", prefix, index);
  return buffer;
}

// A missing attribute and an empty one both come back as an empty string; fromXmlData asks
// Attribute() itself where the difference matters.
std::string attributeText(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value ? value : "";
}

// Read like strtol, clamped to [0, limit].
uint32_t boundedCount(const std::string& text, uint32_t limit) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    // Pinning the value just above the limit keeps a long run of digits from wrapping the 64-bit
    // sum. With a limit of 100, 9999 goes 9, 99, 999 pinned to 101, 1019 pinned to 101, and is
    // returned as 100.
    if (value > limit) value = limit + 1;
  }
  if (negative) return 0;
  return value > limit ? limit : static_cast<uint32_t>(value);
}

}  // namespace

// Writes only the pair values, since the names are stored once on deviceItems. Numbering starts at
// 1 in both places, so cVal002 belongs to cName002.
void saveDeviceDataCollectionToXmlNode(const Data& record, tinyxml2::XMLElement* parent) {
  tinyxml2::XMLElement* item = parent->InsertNewChildElement("item");
  item->SetAttribute("id", record.id);
  item->SetAttribute("name", record.fileName.c_str());
  item->SetAttribute("plus", record.plus);
  item->SetAttribute("star", record.star);
  item->SetAttribute("select", record.select);
  item->SetAttribute("result", record.result);
  item->SetAttribute("filtration", record.filtration);
  for (std::size_t i = 0; i < record.chunkData.pairs.size(); ++i) {
    item->SetAttribute(indexed("cVal", i + 1).c_str(), record.chunkData.pairs[i].value.c_str());
  }
}

// Fills only the pairs the caller has already put in the record; with none, the cVal attributes
// are ignored. An integer whose attribute is missing or not a number keeps the record's default,
// while a missing text becomes empty.
void loadDeviceDataCollectionFromXmlNode(Data& record, const tinyxml2::XMLElement* element) {
  element->QueryIntAttribute("id", &record.id);
  element->QueryIntAttribute("plus", &record.plus);
  element->QueryIntAttribute("star", &record.star);
  element->QueryIntAttribute("select", &record.select);
  element->QueryIntAttribute("result", &record.result);
  element->QueryIntAttribute("filtration", &record.filtration);
  record.fileName = attributeText(element, "name");
  for (std::size_t i = 0; i < record.chunkData.pairs.size(); ++i) {
    record.chunkData.pairs[i].value = attributeText(element, indexed("cVal", i + 1).c_str());
  }
}

void TeachPlusFilter::toXmlData(std::vector<uint8_t>& bytes) const {
  MutexLock lock(m_poGuard->mutex);
  tinyxml2::XMLDocument document;
  document.InsertEndChild(
      document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
  tinyxml2::XMLElement* root = document.NewElement("filterSettings");
  document.InsertEndChild(root);
  tinyxml2::XMLElement* filter = root->InsertNewChildElement("filter");
  filter->SetAttribute("plusFilter", m_s32PlusFilter);
  filter->SetAttribute("starFilter", m_s32StarFilter);
  filter->SetAttribute("selectFilter", m_s32SelectFilter);
  filter->SetAttribute("resultFilter", m_s32ResultFilter);
  filter->SetAttribute("linkResult", m_sLinkResult.c_str());
  tinyxml2::XMLElement* devices = root->InsertNewChildElement("devices");
  if (const DeviceFilterInformation* device = first()) {
    tinyxml2::XMLElement* items = devices->InsertNewChildElement("deviceItems");
    items->SetAttribute("name", device->name.c_str());
    items->SetAttribute("type", device->getType().c_str());
    // front() is undefined on an empty list, so a device without records is written without chunk
    // attributes and reads back with no names.
    if (!device->records.empty()) {
      const ChunkData& chunk = device->records.front().chunkData;
      items->SetAttribute("chunkVersion", 1);
      items->SetAttribute("chunkNumbers", static_cast<unsigned>(chunk.pairs.size()));
      items->SetAttribute("chunkController", chunk.controller.c_str());
      for (std::size_t i = 0; i < chunk.pairs.size(); ++i) {
        items->SetAttribute(indexed("cName", i + 1).c_str(), chunk.pairs[i].name.c_str());
      }
    }
    for (const Data& record : device->records) saveDeviceDataCollectionToXmlNode(record, items);
  }
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  // CStrSize() counts the terminating null, which must not reach the bytes. The document goes in
  // front of whatever the vector already holds.
  bytes.insert(bytes.begin(), printer.CStr(), printer.CStr() + printer.CStrSize() - 1);
}

void TeachPlusFilter::fromXmlData(const std::vector<uint8_t>& bytes) {
  MutexLock lock(m_poGuard->mutex);
  // A device the file names again keeps its entry, updated in place, so the
  // collections handed out for playback follow the new records; entries of
  // devices the file drops stay as they were for whoever still reads them.
  std::vector<DevicePtr> previous;
  // Emptying the list before parsing means that every early return below leaves no device listed.
  previous.swap(m_oDevices);
  tinyxml2::XMLDocument document;
  if (bytes.empty() ||
      document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
          tinyxml2::XML_SUCCESS) {
    return;
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement("filterSettings");
  if (!root) return;
  // Applied before the devices are looked at, so these settings change even when the file lists no
  // device. A missing integer keeps its present value, but a missing linkResult clears the text.
  if (const tinyxml2::XMLElement* filter = root->FirstChildElement("filter")) {
    filter->QueryIntAttribute("plusFilter", &m_s32PlusFilter);
    filter->QueryIntAttribute("starFilter", &m_s32StarFilter);
    filter->QueryIntAttribute("selectFilter", &m_s32SelectFilter);
    filter->QueryIntAttribute("resultFilter", &m_s32ResultFilter);
    m_sLinkResult = attributeText(filter, "linkResult");
  }
  const tinyxml2::XMLElement* devices = root->FirstChildElement("devices");
  // The first child is taken whatever its tag, and any further devices are ignored.
  const tinyxml2::XMLElement* element = devices ? devices->FirstChildElement() : nullptr;
  if (!element) return;
  auto device = std::make_shared<DeviceFilterInformation>();
  device->name = attributeText(element, "name");
  device->setType(attributeText(element, "type"));
  if (element->Attribute("chunkNumbers")) {
    device->chunkController = attributeText(element, "chunkController");
    // A client's file: the count is bounded, never trusted for an allocation;
    // every record gets one pair per name, so the records bound it too.
    uint32_t records = 0;
    for (auto* item = element->FirstChildElement(); item; item = item->NextSiblingElement()) ++records;
    // The division caps names times records: if kMaxChunkCells were 1000, 300 records would allow
    // 3 names each, 900 pairs in all. Counting at least one record avoids a division by zero for
    // an empty device.
    const uint32_t limit = std::min(kMaxChunkPairs, kMaxChunkCells / std::max(records, 1u));
    const uint32_t count = boundedCount(attributeText(element, "chunkNumbers"), limit);
    for (uint32_t i = 1; i <= count; ++i) {
      // A missing cName still adds an empty entry, so the later names keep the positions of their
      // cVal attributes.
      device->chunkNames.push_back(attributeText(element, indexed("cName", i).c_str()));
    }
  }
  const tinyxml2::XMLElement* item = element->FirstChildElement();
  // Saved items carry no type of their own; where the first item has one, it overrides the type
  // given on deviceItems.
  if (item && item->Attribute("type")) device->setType(attributeText(item, "type"));
  for (; item; item = item->NextSiblingElement()) {
    Data record;
    record.chunkData.controller = device->chunkController;
    // The pairs must exist before the load call, which sets values by position and adds no pairs.
    for (const std::string& name : device->chunkNames) record.chunkData.pairs.push_back({name, ""});
    loadDeviceDataCollectionFromXmlNode(record, item);
    device->records.push_back(std::move(record));
  }
  for (const DevicePtr& old : previous) {
    if (old->name != device->name) continue;
    *old = std::move(*device);
    device = old;
    break;
  }
  m_oDevices.push_back(std::move(device));
}
