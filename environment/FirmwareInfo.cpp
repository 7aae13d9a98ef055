#include "environment/FirmwareInfo.h"

#include <cctype>
#include <limits>

std::string FirmwareInfo::toString() const {
  return version + "," + buildDate + "," + std::to_string(buildNr);
}

void FirmwareInfo::fromString(const std::string& text) {
  const size_t firstComma = text.find(',');
  version = text.substr(0, firstComma);
  if (firstComma == std::string::npos) return;

  const size_t secondComma = text.find(',', firstComma + 1);
  buildDate = text.substr(firstComma + 1, secondComma - firstComma - 1);
  if (secondComma == std::string::npos) return;

  const std::string field = text.substr(secondComma + 1, text.find(',', secondComma + 1) - secondComma - 1);
  size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  uint64_t number = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    number = number * 10 + static_cast<uint64_t>(field[i] - '0');
    if (number > kMax) number = kMax + 1;  // saturated; further digits change nothing
  }
  buildNr = number > kMax ? static_cast<uint32_t>(kMax) : static_cast<uint32_t>(number);
}
