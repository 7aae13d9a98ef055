#pragma once
// The spreadsheet module of a data tree. Every edit answers whether it was made:
// a cell or block outside the tables is refused and nothing changes.
// Callers hold g_RunMutex.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/idata/IDataMod.h"
#include "platform/spreadsheet/CalculationCollection.h"

class IDataModSpreadSheet : public IDataMod {
 public:
  explicit IDataModSpreadSheet(const std::string& description = "Module Spreadsheet");

  // Makes the class known to IData::poCreateIData under "IDataModSpreadSheet".
  static bool bRegister();

  CalculationCollection& collection() { return m_oCollection; }

  bool insertRow(uint32_t table, uint32_t row);
  bool insertColumn(uint32_t table, uint32_t column);
  bool deleteRow(uint32_t table, uint32_t row);
  bool deleteColumn(uint32_t table, uint32_t column);

  bool vSetCell(uint32_t table, uint32_t row, uint32_t column, const std::string& value,
                uint32_t textColor, uint32_t fillColor);
  bool offsetCellReferences(uint32_t table, uint32_t row, uint32_t column, int32_t rows,
                            int32_t columns);
  bool vExportCellByState(uint32_t table, uint32_t row, uint32_t column, bool on);
  bool copyCellsToClipboard(uint32_t table, const std::vector<CellBlock>& blocks);
  bool deleteCells(uint32_t table, const std::vector<CellBlock>& blocks);
  // Fills the target block with the clipboard's single block, repeated.
  bool pasteCellsFromClipboard(uint32_t table, const CellBlock& target);
  // Places every clipboard cell moved by the offsets.
  bool pasteCellsFromClipboard(uint32_t table, int64_t rowOffset, int64_t columnOffset);
  bool vSetCellTextColor(uint32_t table, uint32_t row, uint32_t column, uint32_t color);
  bool vSetCellBGColor(uint32_t table, uint32_t row, uint32_t column, uint32_t color);

 private:
  // Moves the cells of a table at or beyond `from` (in rows or columns) by `by`,
  // dropping those that leave the table or land on `from` when deleting.
  void vShift(uint32_t table, bool rows, uint32_t from, int by);

  CalculationCollection m_oCollection;
};
