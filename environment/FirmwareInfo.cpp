/*
 * Writes one firmware record as three comma-separated fields and reads it back, stopping early
 * when a comma is missing.
 */
#include "environment/FirmwareInfo.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>

std::string FirmwareInfo::toString() const {
  return version + "," + buildDate + "," + std::to_string(buildNr);
}

void FirmwareInfo::fromString(const std::string& text) {
  const size_t firstComma = text.find(',');
  version = text.substr(0, firstComma);
  if (firstComma == std::string::npos) return;

  const size_t secondComma = text.find(',', firstComma + 1);
  // Without a second comma the count is computed from npos and exceeds the text, so substr takes
  // everything up to the end.
  buildDate = text.substr(firstComma + 1, secondComma - firstComma - 1);
  if (secondComma == std::string::npos) return;

  const std::string field = text.substr(secondComma + 1, text.find(',', secondComma + 1) - secondComma - 1);
  size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  // The leading digits, saturated; no digits read as 0.
  uint32_t number = 0;
  const std::from_chars_result read =
      std::from_chars(field.data() + i, field.data() + field.size(), number);
  // On overflow from_chars leaves number at 0, so the maximum has to be set here.
  if (read.ec == std::errc::result_out_of_range) number = std::numeric_limits<uint32_t>::max();
  buildNr = number;
}
