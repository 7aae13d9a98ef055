#pragma once
// One device of the device registry. The fields are positional: the program
// fills the ones it knows (identifiers in text1 and text2, the MAC address
// in text10, two kind numbers) and leaves the others empty.

#include <cstdint>
#include <string>

namespace Device {

struct RegistryEntry {
  std::string text1;  // the device's identifier: entries are matched by it
  std::string text2;
  int32_t integer1 = 0;
  std::string text3;
  int32_t integer2 = 0;
  std::string text4;
  std::string text5;
  std::string text6;
  std::string text7;
  std::string text8;
  std::string text9;
  std::string text10;
  std::string text11;
  std::string text12;
  std::string text13;
  std::string text14;
  std::string text15;
  std::string text16;
  std::string text17;

  // One line of tab-separated fields, in declaration order; tabs, line ends
  // and backslashes inside a field are escaped.
  std::string toLine() const;
  // False (entry unchanged) unless line holds all nineteen fields.
  bool fromLine(const std::string& line);

  bool operator==(const RegistryEntry& other) const { return toLine() == other.toLine(); }
};

}  // namespace Device
