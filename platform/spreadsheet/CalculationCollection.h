#pragma once
// The cells of a spreadsheet module's tables and its clipboard. Tables have a
// fixed size; a cell outside it does not exist and cannot be made.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/spreadsheet/Cell.h"
#include "platform/spreadsheet/CellBlock.h"

class CalculationCollection {
 public:
  static constexpr uint32_t kTables = 4;
  static constexpr uint32_t kRows = 1000;
  static constexpr uint32_t kColumns = 100;

  using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // table, row, column

  static bool bInside(uint32_t table, uint64_t row, uint64_t column) {
    return table < kTables && row < kRows && column < kColumns;
  }
  // Whether the whole block lies inside a table.
  static bool bInside(uint32_t table, const CellBlock& block);

  Cell* poFindCell(uint32_t table, uint32_t row, uint32_t column);
  // The cell, made when missing; null outside the table.
  Cell* poMakeCell(uint32_t table, uint32_t row, uint32_t column);
  void vErase(uint32_t table, uint32_t row, uint32_t column);
  std::map<Key, Cell>& cells() { return m_oCells; }
  size_t cellCount() const { return m_oCells.size(); }

  // What the last copy took: its blocks and their cells.
  const std::vector<CellBlock>& blockClipboard() const { return m_oClipBlocks; }
  std::map<Key, Cell>& clipboardCells() { return m_oClipCells; }
  void vSetClipboard(std::vector<CellBlock> blocks, std::map<Key, Cell> cells) {
    m_oClipBlocks = std::move(blocks);
    m_oClipCells = std::move(cells);
  }

 private:
  std::map<Key, Cell> m_oCells;
  std::vector<CellBlock> m_oClipBlocks;
  std::map<Key, Cell> m_oClipCells;  // keyed with the table they came from
};
