/*
 * Picks the topmost, then leftmost, block of a list and guards a sparse cell map: a lookup gives
 * null for a missing cell, while making one inside the fixed tables inserts a default cell.
 */
#include "platform/spreadsheet/CalculationCollection.h"

CellBlock anchorBlock(const std::vector<CellBlock>& blocks) {
  CellBlock anchor;
  bool first = true;
  for (const CellBlock& b : blocks) {
    if (first || b.u32FirstRow < anchor.u32FirstRow ||
        (b.u32FirstRow == anchor.u32FirstRow && b.u32FirstColumn < anchor.u32FirstColumn)) {
      anchor = b;
      first = false;
    }
  }
  return anchor;
}

bool CalculationCollection::bInside(uint32_t table, const CellBlock& block) {
  if (block.u32Rows == 0 || block.u32Columns == 0) return false;
  // The last row and column are summed in 64 bits, so first row 4294967295 with 2 rows gives
  // 4294967296 and is refused instead of wrapping to 0.
  return bInside(table, uint64_t{block.u32FirstRow} + block.u32Rows - 1,
                 uint64_t{block.u32FirstColumn} + block.u32Columns - 1);
}

Cell* CalculationCollection::poFindCell(uint32_t table, uint32_t row, uint32_t column) {
  auto it = m_oCells.find(Key(table, row, column));
  return it == m_oCells.end() ? nullptr : &it->second;
}

Cell* CalculationCollection::poMakeCell(uint32_t table, uint32_t row, uint32_t column) {
  if (!bInside(table, row, column)) return nullptr;
  return &m_oCells[Key(table, row, column)];
}

void CalculationCollection::vErase(uint32_t table, uint32_t row, uint32_t column) {
  m_oCells.erase(Key(table, row, column));
}
