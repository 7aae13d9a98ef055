#pragma once
// A rectangle of cells: first row, first column, row count, column count.

#include <cstdint>
#include <vector>

struct CellBlock {
  uint32_t u32FirstRow = 0;
  uint32_t u32FirstColumn = 0;
  uint32_t u32Rows = 0;
  uint32_t u32Columns = 0;
};

// The block whose first cell comes first (by row, then column); an empty block
// for an empty list. Paste offsets run from one list's anchor to another's.
CellBlock anchorBlock(const std::vector<CellBlock>& blocks);
