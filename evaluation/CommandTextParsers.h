#pragma once
// The list texts of the project commands: polygon points, point-cloud points,
// region operations and spreadsheet cell lists. Each reads only its text and
// answers whether the text was malformed; cell numbers are bounded by the
// spreadsheet's table size, so a range never spans more cells than a table has.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataPointcloudXYZI.h"
#include "platform/spreadsheet/CellBlock.h"

// Splits at every separator; without keepEmpty, runs of separators give no
// empty tokens.
void tokenize(const std::string& text, std::vector<std::string>& tokens, char separator,
              bool keepEmpty);

// "x|y|z@x|y|z...": a point whose x or y is not a number ends the list; a z that
// is not a number is 0; an empty x is 0. True (malformed) for a point of more
// than three parts.
bool parsePolygonPoints(const std::string& text, std::vector<IDataGeoPolygon::Point3D>& points);

// "x@y@z;x@y@z...": each point needs three numbers; intensity 1023. True
// (malformed) for a point with fewer than three parts or a part that is not a
// number.
bool parsePointCloudPoints(const std::string& text, std::vector<IDataPointcloudXYZI::Point>& points);

// "op;op...": decimal integers. True (malformed) for a token that is not one.
bool parseRegionOperations(const std::string& text, std::vector<long>& operations);

// "rows@columns;...", each part n or n-m. False when read (an empty text gives no
// blocks); true when an item is malformed or a number lies beyond the table.
// A range whose end lies below its start adds no block.
bool getBlockList(const std::string& text, std::vector<CellBlock>& blocks);

// The colour form of a cell list: inclusive ranges; an item whose rows part has
// more than two numbers, or whose columns part has, sets nothing. True when a
// number is no number or lies beyond the table, or an item lacks its "@".
struct CellRange {
  uint32_t u32FirstRow = 0;
  uint32_t u32LastRow = 0;
  uint32_t u32FirstColumn = 0;
  uint32_t u32LastColumn = 0;
};
bool parseColourRanges(const std::string& text, std::vector<CellRange>& ranges);
