/*
 * Edits the cells of a spreadsheet module and answers whether each edit was made. Row, column and
 * block edits test their bounds before the first change, so a refused edit leaves the cells as
 * they were. Inserting and deleting rows or columns all go through one shift routine that rebuilds
 * the cell map. Copying fills a clipboard held in the same collection, and two pastes read it: one
 * repeats a single block over a target, the other moves the copied cells by an offset.
 */
#include "platform/spreadsheet/IDataModSpreadSheet.h"

#include <map>

namespace {

// The argument is ignored, so a module made through this factory starts with the constructor's
// default description.
IData* make(const std::string&) { return new IDataModSpreadSheet(); }

// Registered when the library is linked, so default trees carry a spreadsheet.
const bool s_bRegistered = IDataModSpreadSheet::bRegister();

}  // namespace

IDataModSpreadSheet::IDataModSpreadSheet(const std::string& description)
    : IDataMod(description) {}

bool IDataModSpreadSheet::bRegister() {
  return IData::bRegisterClass("IDataModSpreadSheet", typeid(IDataModSpreadSheet), make);
}

void IDataModSpreadSheet::vShift(uint32_t table, bool rows, uint32_t from, int by) {
  // The result is built in a second map because a shift in place could run into cells not yet
  // moved: on an insert, row 5 goes to the key that row 6 still holds.
  std::map<CalculationCollection::Key, Cell> moved;
  for (auto& [key, cell] : m_oCollection.cells()) {
    auto [t, r, c] = key;
    const uint32_t at = rows ? r : c;
    if (t != table || at < from) {
      moved.emplace(key, cell);
      continue;
    }
    if (by < 0 && at == from) continue;  // the deleted row or column
    // Signed 64-bit arithmetic lets a step below 0 show as a negative number, which is tested
    // before the cell is placed.
    const int64_t to = int64_t{at} + by;
    const uint64_t row = rows ? static_cast<uint64_t>(to) : r;
    const uint64_t column = rows ? c : static_cast<uint64_t>(to);
    // An insert moves row 999 to 1000, which is outside the 1000 rows, so that cell is dropped.
    if (to < 0 || !CalculationCollection::bInside(t, row, column)) continue;
    moved.emplace(CalculationCollection::Key(t, static_cast<uint32_t>(row),
                                             static_cast<uint32_t>(column)),
                  cell);
  }
  m_oCollection.cells().swap(moved);
}

bool IDataModSpreadSheet::insertRow(uint32_t table, uint32_t row) {
  // Column 0 is inside every table, so this tests just the table and the row.
  if (!CalculationCollection::bInside(table, row, 0)) return false;
  vShift(table, true, row, 1);
  return true;
}

bool IDataModSpreadSheet::insertColumn(uint32_t table, uint32_t column) {
  if (!CalculationCollection::bInside(table, 0, column)) return false;
  vShift(table, false, column, 1);
  return true;
}

bool IDataModSpreadSheet::deleteRow(uint32_t table, uint32_t row) {
  if (!CalculationCollection::bInside(table, row, 0)) return false;
  // Deleting row 5 drops its cells and brings row 6 to 5, row 7 to 6 and so on.
  vShift(table, true, row, -1);
  return true;
}

bool IDataModSpreadSheet::deleteColumn(uint32_t table, uint32_t column) {
  if (!CalculationCollection::bInside(table, 0, column)) return false;
  vShift(table, false, column, -1);
  return true;
}

bool IDataModSpreadSheet::vSetCell(uint32_t table, uint32_t row, uint32_t column,
                                   const std::string& value, uint32_t textColor,
                                   uint32_t fillColor) {
  // An existing cell keeps its export flag and reference offsets; text and colours are replaced.
  Cell* cell = m_oCollection.poMakeCell(table, row, column);
  if (cell == nullptr) return false;
  cell->vSetDescription(value);
  cell->vSetTextColor(textColor);
  cell->vSetFillColor(fillColor);
  return true;
}

bool IDataModSpreadSheet::offsetCellReferences(uint32_t table, uint32_t row, uint32_t column,
                                               int32_t rows, int32_t columns) {
  // The cell is looked up, not made, so an empty position inside the table also answers false.
  // Offsets add up over calls: 2 rows and then 3 give 5.
  Cell* cell = m_oCollection.poFindCell(table, row, column);
  if (cell == nullptr) return false;
  cell->offsetCellReferences(rows, columns);
  return true;
}

bool IDataModSpreadSheet::vExportCellByState(uint32_t table, uint32_t row, uint32_t column,
                                             bool on) {
  // A missing cell is made even to switch the flag off; it then has empty text and default
  // colours.
  Cell* cell = m_oCollection.poMakeCell(table, row, column);
  if (cell == nullptr) return false;
  cell->vSetExport(on);
  return true;
}

bool IDataModSpreadSheet::copyCellsToClipboard(uint32_t table,
                                               const std::vector<CellBlock>& blocks) {
  std::map<CalculationCollection::Key, Cell> cells;
  // Blocks are checked before the clipboard is touched, so one bad block leaves the previous copy
  // in place. An empty list passes and empties the clipboard.
  for (const CellBlock& b : blocks) {
    if (!CalculationCollection::bInside(table, b)) return false;
  }
  for (const CellBlock& b : blocks) {
    for (uint32_t r = 0; r < b.u32Rows; ++r) {
      for (uint32_t c = 0; c < b.u32Columns; ++c) {
        if (Cell* cell = m_oCollection.poFindCell(table, b.u32FirstRow + r, b.u32FirstColumn + c)) {
          // Positions without a cell are left out. A position covered by two blocks is kept once,
          // since emplace ignores a key already present.
          cells.emplace(CalculationCollection::Key(table, b.u32FirstRow + r, b.u32FirstColumn + c),
                        *cell);
        }
      }
    }
  }
  m_oCollection.vSetClipboard(blocks, std::move(cells));
  return true;
}

bool IDataModSpreadSheet::deleteCells(uint32_t table, const std::vector<CellBlock>& blocks) {
  // A separate first pass keeps a bad later block from leaving the earlier ones already erased.
  for (const CellBlock& b : blocks) {
    if (!CalculationCollection::bInside(table, b)) return false;
  }
  for (const CellBlock& b : blocks) {
    for (uint32_t r = 0; r < b.u32Rows; ++r) {
      for (uint32_t c = 0; c < b.u32Columns; ++c) {
        m_oCollection.vErase(table, b.u32FirstRow + r, b.u32FirstColumn + c);
      }
    }
  }
  return true;
}

bool IDataModSpreadSheet::pasteCellsFromClipboard(uint32_t table, const CellBlock& target) {
  const std::vector<CellBlock>& clip = m_oCollection.blockClipboard();
  // A clipboard of several blocks, or of none, cannot be repeated over a target. An empty target
  // is refused by bInside.
  if (clip.size() != 1 || !CalculationCollection::bInside(table, target)) return false;
  const CellBlock& source = clip.front();
  if (source.u32Rows == 0 || source.u32Columns == 0) return false;
  std::map<CalculationCollection::Key, Cell> clipCells = m_oCollection.clipboardCells();
  for (uint32_t r = 0; r < target.u32Rows; ++r) {
    for (uint32_t c = 0; c < target.u32Columns; ++c) {
      // Remainders repeat the source: with 2 source rows starting at row 10, target rows 0, 1 and
      // 2 read rows 10, 11 and 10.
      const uint32_t fromRow = source.u32FirstRow + r % source.u32Rows;
      const uint32_t fromColumn = source.u32FirstColumn + c % source.u32Columns;
      const uint32_t row = target.u32FirstRow + r;
      const uint32_t column = target.u32FirstColumn + c;
      bool found = false;
      for (const auto& [key, cell] : clipCells) {
        // The table in the key is not compared, so cells copied from one table can be pasted into
        // another.
        if (std::get<1>(key) == fromRow && std::get<2>(key) == fromColumn) {
          *m_oCollection.poMakeCell(table, row, column) = cell;
          found = true;
          break;
        }
      }
      // A position that was empty in the source clears its target, so gaps are pasted too.
      if (!found) m_oCollection.vErase(table, row, column);
    }
  }
  return true;
}

bool IDataModSpreadSheet::pasteCellsFromClipboard(uint32_t table, int64_t rowOffset,
                                                  int64_t columnOffset) {
  const std::map<CalculationCollection::Key, Cell>& clip = m_oCollection.clipboardCells();
  // Every destination is tested before anything is written, so one cell that would leave the table
  // refuses the whole paste. With an empty clipboard the paste succeeds and changes nothing.
  for (const auto& entry : clip) {
    const int64_t row = int64_t{std::get<1>(entry.first)} + rowOffset;
    const int64_t column = int64_t{std::get<2>(entry.first)} + columnOffset;
    if (row < 0 || column < 0 ||
        !CalculationCollection::bInside(table, static_cast<uint64_t>(row),
                                        static_cast<uint64_t>(column))) {
      return false;
    }
  }
  std::map<CalculationCollection::Key, Cell> copy = clip;
  // Positions between the copied cells keep what they hold, unlike in the block paste. The loop
  // above has proved each destination inside the table, so poMakeCell returns a cell here.
  for (const auto& [key, cell] : copy) {
    *m_oCollection.poMakeCell(table, static_cast<uint32_t>(std::get<1>(key) + rowOffset),
                              static_cast<uint32_t>(std::get<2>(key) + columnOffset)) = cell;
  }
  return true;
}

bool IDataModSpreadSheet::vSetCellTextColor(uint32_t table, uint32_t row, uint32_t column,
                                            uint32_t color) {
  // An empty position can be coloured too; the cell is then made with empty text.
  Cell* cell = m_oCollection.poMakeCell(table, row, column);
  if (cell == nullptr) return false;
  cell->vSetTextColor(color);
  return true;
}

bool IDataModSpreadSheet::vSetCellBGColor(uint32_t table, uint32_t row, uint32_t column,
                                          uint32_t color) {
  Cell* cell = m_oCollection.poMakeCell(table, row, column);
  if (cell == nullptr) return false;
  cell->vSetFillColor(color);
  return true;
}
