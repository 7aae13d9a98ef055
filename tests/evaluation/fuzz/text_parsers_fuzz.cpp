// The list texts of the project commands: the first byte picks the parser, the
// rest is the text. Every parser must stay inside its text, and a cell list it
// accepts must describe blocks inside the sheet.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "evaluation/CommandTextParsers.h"
#include "platform/spreadsheet/CalculationCollection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      std::vector<IDataGeoPolygon::Point3D> points;
      parsePolygonPoints(text, points);
      break;
    }
    case 1: {
      std::vector<IDataPointcloudXYZI::Point> points;
      parsePointCloudPoints(text, points);
      break;
    }
    case 2: {
      std::vector<long> operations;
      parseRegionOperations(text, operations);
      break;
    }
    case 3: {
      std::vector<CellBlock> blocks;
      if (!getBlockList(text, blocks)) {
        for (const CellBlock& b : blocks) {
          if (!CalculationCollection::bInside(0, b)) std::abort();
        }
      }
      break;
    }
    default: {
      std::vector<CellRange> ranges;
      if (!parseColourRanges(text, ranges)) {
        for (const CellRange& r : ranges) {
          if (!CalculationCollection::bInside(0, r.u32LastRow, r.u32LastColumn)) std::abort();
        }
      }
      break;
    }
  }
  return 0;
}
