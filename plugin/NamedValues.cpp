/*
 * Turns a name into the matching header value of a decoded scan, as decimal text. One table pairs
 * each name with a reader function and a print format. Both public functions search it through the
 * same lookup, so whatever isNamedValue accepts namedValue can answer.
 */
#include "plugin/NamedValues.h"

#include <cstdio>
#include <cstring>

namespace Device {
namespace {

struct NamedValue {
  const char* name;
  uint32_t (*read)(const DECODED_SCAN_t&);
  // Readers return uint32_t whatever the field's type, so the sign matters only in print:
  // 0xFFFFFFFF gives "-1" or "4294967295".
  bool isSigned;  // printed with "%d", else "%u"
};

const NamedValue kNamedValues[] = {
  {"PictureCounter", [](const DECODED_SCAN_t& s) -> uint32_t { return s.pictureCounter; }, true},
  {"GetPictureCounter", [](const DECODED_SCAN_t& s) -> uint32_t { return s.pictureCounter; }, true},
  {"AcquisitionLineTime", [](const DECODED_SCAN_t& s) -> uint32_t { return s.acquisitionLineTime; }, false},
  {"GetAcquisitionLineTime", [](const DECODED_SCAN_t& s) -> uint32_t { return s.acquisitionLineTime; }, false},
  {"GetTimestamp", [](const DECODED_SCAN_t& s) -> uint32_t { return s.timestamp; }, false},
  {"Encoder", [](const DECODED_SCAN_t& s) -> uint32_t { return s.encoder; }, false},
  {"GetEncoder", [](const DECODED_SCAN_t& s) -> uint32_t { return s.encoder; }, false},
  {"Temperature", [](const DECODED_SCAN_t& s) -> uint32_t { return s.temperature; }, true},
  {"TemperatureLaser", [](const DECODED_SCAN_t& s) -> uint32_t { return s.temperatureLaser; }, true},
  {"IOState", [](const DECODED_SCAN_t& s) -> uint32_t { return s.ioState; }, true},
  {"ScannerState", [](const DECODED_SCAN_t& s) -> uint32_t { return s.scannerState; }, true},
};

// A null name finds nothing, which lets both public functions accept null.
const NamedValue* find(const char* name) {
  if (!name) return nullptr;
  for (const NamedValue& value : kNamedValues) {
    if (std::strcmp(value.name, name) == 0) return &value;
  }
  return nullptr;
}

}  // namespace

bool isNamedValue(const char* name) { return find(name) != nullptr; }

std::string namedValue(const DECODED_SCAN_t& scan, const char* name, int* status) {
  const NamedValue* value = find(name);
  if (!value) {
    if (status) *status = NAMED_VALUE_UNKNOWN;
    // "0" is also a possible value, so only the status tells the two cases apart.
    return "0";
  }
  // The longest text, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  const uint32_t v = value->read(scan);
  if (value->isSigned) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  } else {
    std::snprintf(text, sizeof text, "%u", v);
  }
  if (status) *status = NAMED_VALUE_OK;
  return text;
}

}  // namespace Device
