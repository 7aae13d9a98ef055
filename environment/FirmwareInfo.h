#pragma once
// The firmware of one of the device's processors, and its text form
// "version,build date,build number" (as in "2.6.0,Oct 18 2022,0").

#include <cstdint>
#include <string>

struct FirmwareInfo {
  std::string version = "None";  // "None": not set, not printed
  std::string buildDate = "None";
  uint32_t buildNr = 0;

  std::string toString() const;
  // Sets the fields from one record's text. Fields are taken as they stand;
  // missing fields keep their values; the build number is read like
  // strtoul (leading blanks, digits up to the first other character, 0 when
  // there is none) and saturates at 4294967295.
  void fromString(const std::string& text);
};
