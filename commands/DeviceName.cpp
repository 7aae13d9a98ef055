/*
 * Reduces a device name in place to a restricted character set, in one pass that filters and a
 * second that trims the ends.
 */
#include "commands/DeviceName.h"

namespace {

bool bKept(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '.';
}

bool bEdge(char c) { return c == '-' || c == '.'; }

}  // namespace

void validateAndCorrectDeviceName(std::string& name) {
  std::string kept;
  for (char c : name) {
    if (bKept(c)) kept += c;
  }
  // Trimming has to follow the filter: "_-a" becomes "-a" first, then "a".
  size_t first = 0;
  size_t last = kept.size();
  while (first < last && bEdge(kept[first])) ++first;
  while (last > first && bEdge(kept[last - 1])) --last;
  name = first < last ? kept.substr(first, last - first) : "Vexalo";
}
