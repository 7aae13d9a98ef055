#include "evaluation/CommandTextParsers.h"

#include <cerrno>
#include <cstdlib>

#include "platform/spreadsheet/CalculationCollection.h"

void tokenize(const std::string& text, std::vector<std::string>& tokens, char separator,
              bool keepEmpty) {
  tokens.clear();
  std::string current;
  for (char c : text) {
    if (c != separator) {
      current.push_back(c);
      continue;
    }
    if (keepEmpty || !current.empty()) tokens.push_back(current);
    current.clear();
  }
  if (keepEmpty || !current.empty()) tokens.push_back(current);
}

namespace {

// strtod over the whole text; the token is a std::string, so the read stops at
// its terminator.
bool wholeDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  value = v;
  return true;
}

// Digits only, at most the given value.
bool boundedUnsigned(const std::string& text, uint64_t limit, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// A part n or n-m: its numbers (one or more), false when a number is bad; a
// sign or a dangling "-" is no number.
bool rangeNumbers(const std::string& part, uint64_t limit, std::vector<uint32_t>& numbers) {
  std::vector<std::string> texts;
  tokenize(part, texts, '-', true);
  numbers.clear();
  if (texts.empty()) return false;
  for (const std::string& t : texts) {
    uint32_t n = 0;
    if (!boundedUnsigned(t, limit, n)) return false;
    numbers.push_back(n);
  }
  return true;
}

// Splits an item at "@" into its two parts.
bool twoParts(const std::string& item, std::vector<std::string>& parts) {
  tokenize(item, parts, '@', false);
  return parts.size() == 2;
}

}  // namespace

bool parsePolygonPoints(const std::string& text, std::vector<IDataGeoPolygon::Point3D>& points) {
  points.clear();
  std::vector<std::string> items;
  tokenize(text, items, '@', false);
  for (const std::string& item : items) {
    std::vector<std::string> xyz;
    tokenize(item, xyz, '|', true);
    if (xyz.size() > 3) return true;
    IDataGeoPolygon::Point3D p;
    const bool xEmpty = xyz.empty() || xyz[0].empty();
    if (!xEmpty && !wholeDouble(xyz[0], p.x)) break;
    if (xyz.size() < 2 || !wholeDouble(xyz[1], p.y)) break;
    if (xyz.size() < 3 || !wholeDouble(xyz[2], p.z)) p.z = 0.0;
    points.push_back(p);
  }
  return false;
}

bool parsePointCloudPoints(const std::string& text,
                           std::vector<IDataPointcloudXYZI::Point>& points) {
  points.clear();
  std::vector<std::string> items;
  tokenize(text, items, ';', false);
  for (const std::string& item : items) {
    std::vector<std::string> parts;
    tokenize(item, parts, '@', false);
    if (parts.size() < 3) return true;
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
      if (!wholeDouble(parts[i], xyz[i])) return true;
    }
    points.push_back({static_cast<float>(xyz[0]), static_cast<float>(xyz[1]),
                      static_cast<float>(xyz[2]), 1023.0f});
  }
  return false;
}

bool parseRegionOperations(const std::string& text, std::vector<long>& operations) {
  operations.clear();
  std::vector<std::string> tokens;
  tokenize(text, tokens, ';', false);
  for (const std::string& t : tokens) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || end != t.c_str() + t.size() || errno == ERANGE) return true;
    operations.push_back(v);
  }
  return false;
}

namespace {

// Each "rows@columns" item of a cell-list text as its first and last row and
// column, bounded by the table; items of more than two numbers a side are
// skipped. True (an error) for an item that is no cell range.
template <typename Take>
bool forEachCellItem(const std::string& text, Take take) {
  std::vector<std::string> items;
  tokenize(text, items, ';', false);
  for (const std::string& item : items) {
    std::vector<std::string> parts;
    if (!twoParts(item, parts)) return true;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> columns;
    if (!rangeNumbers(parts[0], CalculationCollection::kRows - 1, rows) ||
        !rangeNumbers(parts[1], CalculationCollection::kColumns - 1, columns)) {
      return true;
    }
    if (rows.size() > 2 || columns.size() > 2) continue;
    take(rows.front(), rows.back(), columns.front(), columns.back());
  }
  return false;
}

}  // namespace

bool getBlockList(const std::string& text, std::vector<CellBlock>& blocks) {
  blocks.clear();
  return forEachCellItem(text, [&](uint32_t firstRow, uint32_t lastRow, uint32_t firstColumn,
                                   uint32_t lastColumn) {
    if (lastRow < firstRow || lastColumn < firstColumn) return;
    // Both ends lie inside the table, so the counts cannot wrap.
    blocks.push_back({firstRow, firstColumn, lastRow - firstRow + 1, lastColumn - firstColumn + 1});
  });
}

bool parseColourRanges(const std::string& text, std::vector<CellRange>& ranges) {
  ranges.clear();
  return forEachCellItem(text, [&](uint32_t firstRow, uint32_t lastRow, uint32_t firstColumn,
                                   uint32_t lastColumn) {
    ranges.push_back({firstRow, lastRow, firstColumn, lastColumn});
  });
}
