// Project rows of the spreadsheet modules: cells set, copied, cut, pasted,
// deleted, exported and coloured through cell lists, and rows and columns
// inserted and deleted. An edit the sheet refuses (a cell outside its tables)
// answers E_TCP_IDATA_EXECUTION.

#include "evaluation/CommandAgentProjectRequest.h"
#include "evaluation/CommandTextParsers.h"
#include "platform/idata/IData.h"
#include "platform/spreadsheet/IDataModSpreadSheet.h"

namespace {

// Gives the sheet that the node's poGetModule returns, not the node itself. Null stands for no
// tree, an unknown path or a module of another class; the callers then return and leave the
// starting error as the answer.
IDataModSpreadSheet* poSheet(ProjectRequest& r) REQUIRES(g_RunMutex) {
  IData* node = r.root() != nullptr ? r.root()->poGetIDataByPath(r.text("PATH")) : nullptr;
  return node != nullptr ? dynamic_cast<IDataModSpreadSheet*>(node->poGetModule()) : nullptr;
}

unsigned unsignedOr(const ProjectRequest& r, const char* name, unsigned fallback) {
  // The fallback goes in first and the code of number() is dropped, so this relies on number()
  // leaving the value alone when it fails.
  unsigned value = fallback;
  r.number(name, value);
  return value;
}

int intOr(const ProjectRequest& r, const char* name, int fallback) {
  int value = fallback;
  r.number(name, value);
  return value;
}

// SET_CELL on every cell of the blocks; false when the sheet refused one.
bool bSetCells(ProjectRequest& r, IDataModSpreadSheet& sheet, unsigned table,
               const std::vector<CellBlock>& blocks, unsigned& update) {
  // Presence is kept apart from the values because an existing cell changes only in what the
  // request names, while a new cell takes the default for whatever is absent.
  const bool hasValue = r.has("VALUE");
  const bool hasText = r.has("TEXTCOLOR");
  const bool hasFill = r.has("BGCOLOR");
  const bool hasExport = r.has("EXPORT");
  const std::string value = r.text("VALUE");
  const unsigned textColor = unsignedOr(r, "TEXTCOLOR", Cell::kDefaultTextColor);
  const unsigned fillColor = unsignedOr(r, "BGCOLOR", Cell::kDefaultFillColor);
  const unsigned exportFlag = unsignedOr(r, "EXPORT", 0);
  const int offsetRow = intOr(r, "OFFSROW", 0);
  const int offsetColumn = intOr(r, "OFFSCOL", 0);
  const bool offset = offsetRow != 0 || offsetColumn != 0;
  // Colours alone do not raise update, so a request with only TEXTCOLOR or BGCOLOR is committed
  // and run only if it sent a nonzero UPDATE itself.
  if (hasValue || hasExport || offset) update = 1;
  bool made = true;
  for (const CellBlock& b : blocks) {
    for (uint32_t i = 0; i < b.u32Rows; ++i) {
      for (uint32_t j = 0; j < b.u32Columns; ++j) {
        // A block starting at row 2 and column 3 with 2 rows and 2 columns visits rows 2 and 3,
        // each at columns 3 and 4.
        const uint32_t row = b.u32FirstRow + i;
        const uint32_t column = b.u32FirstColumn + j;
        if (Cell* cell = sheet.collection().poFindCell(table, row, column)) {
          if (hasText) cell->vSetTextColor(textColor);
          if (hasFill) cell->vSetFillColor(fillColor);
          if (hasValue) cell->vSetDescription(value);
          // The shift follows the new description, so references in a VALUE sent with the same
          // request are shifted too.
          if (offset) cell->offsetCellReferences(offsetRow, offsetColumn);
        } else {
          // The sheet's call stands left of the && so that every cell is tried; with made first,
          // one refusal would skip all the cells after it.
          made = sheet.vSetCell(table, row, column, value, textColor, fillColor) && made;
          if (offset) made = sheet.offsetCellReferences(table, row, column, offsetRow, offsetColumn) && made;
        }
        // Only an EXPORT of 1 switches the export on; any other value that is present switches it
        // off.
        if (hasExport) made = sheet.vExportCellByState(table, row, column, exportFlag == 1) && made;
      }
    }
  }
  return made;
}

void vCellCommand(ProjectRequest& r) REQUIRES(g_RunMutex) {
  IDataModSpreadSheet* sheet = poSheet(r);
  if (sheet == nullptr) return;
  const unsigned table = unsignedOr(r, "TABLE", 0);
  unsigned update = unsignedOr(r, "UPDATE", 0);
  std::vector<CellBlock> blocks;
  // True means an error. An absent CELLS gives an empty list without one, and so does a text with
  // only reversed ranges: "5-3@1" is skipped, and the cell is then taken from ROW and COLUMN.
  if (getBlockList(r.text("CELLS"), blocks)) return;  // malformed or beyond the sheet
  // Both keep this value when CELLS gave the blocks, which is how SET_EXPORT below knows that no
  // single cell was named.
  unsigned row = ~0u;
  unsigned column = ~0u;
  if (blocks.empty()) {
    if (r.number("ROW", row) != 0 || r.number("COLUMN", column) != 0) return;
    blocks.push_back({row, column, 1, 1});
    // ROW and COLUMN have not passed the bounds that getBlockList applies to a list, so the block
    // is checked here.
    if (!CalculationCollection::bInside(table, blocks.front())) return;
  }
  bool made = true;
  switch (r.m.m_stThreadMsg.eMsgCmd) {
    case E_CMD_PROJECT_SPREADSHEET_SET_CELL:
      made = bSetCells(r, *sheet, table, blocks, update);
      break;
    case E_CMD_PROJECT_SPREADSHEET_COPY_CELLS:
      made = sheet->copyCellsToClipboard(table, blocks);
      // A cut deletes only after the copy succeeded, so a refused copy loses no cells. A plain
      // copy leaves update as the request sent it.
      if (made && intOr(r, "CUT", 0) == 1) {
        made = sheet->deleteCells(table, blocks);
        update = 1;
      }
      break;
    case E_CMD_PROJECT_SPREADSHEET_SET_EXPORT:
      // The cell comes from ROW and COLUMN; a CELLS list names none of them.
      made = row != ~0u && sheet->vExportCellByState(table, row, column, intOr(r, "VALUE", 0) == 1);
      update = 1;
      break;
    default:  // DELETE_CELLS
      made = sheet->deleteCells(table, blocks);
      update = 1;
      break;
  }
  if (!made) return;
  if (update != 0) {
    r.commitAndRun();
  } else {
    r.ok();
  }
}

void vPaste(ProjectRequest& r) REQUIRES(g_RunMutex) {
  IDataModSpreadSheet* sheet = poSheet(r);
  if (sheet == nullptr) return;
  const unsigned table = unsignedOr(r, "TABLE", 0);
  std::vector<CellBlock> targets;
  if (getBlockList(r.text("CELLS"), targets)) return;
  const std::vector<CellBlock>& clip = sheet->collection().blockClipboard();
  if (clip.empty() || targets.empty()) return;
  bool made;
  const CellBlock& target = targets.front();
  // One copied block pasted onto one target larger than a single cell goes to the overload that
  // receives the target block itself. All other cases are pasted by a distance in rows and
  // columns.
  if (clip.size() == 1 && targets.size() == 1 && (target.u32Rows != 1 || target.u32Columns != 1)) {
    made = sheet->pasteCellsFromClipboard(table, target);
  } else {
    const CellBlock from = anchorBlock(clip);
    const CellBlock to = anchorBlock(targets);
    // The distance may be negative, so it is computed in 64 bits: from row 5 to row 3 is -2, which
    // would wrap in unsigned 32-bit numbers.
    made = sheet->pasteCellsFromClipboard(
        table, int64_t{to.u32FirstRow} - from.u32FirstRow,
        int64_t{to.u32FirstColumn} - from.u32FirstColumn);
  }
  if (made) r.commitAndRun();
}

void vRowOrColumn(ProjectRequest& r) REQUIRES(g_RunMutex) {
  IDataModSpreadSheet* sheet = poSheet(r);
  if (sheet == nullptr) return;
  const unsigned table = unsignedOr(r, "TABLE", 0);
  const unsigned row = unsignedOr(r, "ROW", 0);
  const unsigned column = unsignedOr(r, "COLUMN", 0);
  bool made = false;
  switch (r.m.m_stThreadMsg.eMsgCmd) {
    case E_CMD_PROJECT_SPREADSHEET_INSERT_ROW: made = sheet->insertRow(table, row); break;
    case E_CMD_PROJECT_SPREADSHEET_INSERT_COLUMN: made = sheet->insertColumn(table, column); break;
    case E_CMD_PROJECT_SPREADSHEET_DELETE_ROW: made = sheet->deleteRow(table, row); break;
    // DELETE_COLUMN is what remains for the default; another command given this function needs a
    // case of its own, or it deletes a column.
    default: made = sheet->deleteColumn(table, column); break;
  }
  if (made) r.commitAndRun();
}

void vColour(ProjectRequest& r) REQUIRES(g_RunMutex) {
  IDataModSpreadSheet* sheet = poSheet(r);
  if (sheet == nullptr) return;
  // Read as signed so that a negative TABLE can be refused below.
  int table = intOr(r, "TABLE", 0);
  unsigned color = 0;
  std::vector<CellRange> ranges;
  if (table < 0 || r.number("COLOR", color) != 0 || parseColourRanges(r.text("CELLS"), ranges)) {
    return;
  }
  const bool text = r.m.m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_SPREADSHEET_SET_CELL_TEXT_COLOR;
  bool made = true;
  for (const CellRange& range : ranges) {
    // Both ends are included: "2-4@1" colours rows 2, 3 and 4 of column 1. parseColourRanges keeps
    // reversed ranges, but for "4-2@1" this loop makes no pass, so nothing is coloured and the
    // answer is still OK.
    for (uint32_t row = range.u32FirstRow; row <= range.u32LastRow; ++row) {
      for (uint32_t column = range.u32FirstColumn; column <= range.u32LastColumn; ++column) {
        made = (text ? sheet->vSetCellTextColor(table, row, column, color)
                     : sheet->vSetCellBGColor(table, row, column, color)) &&
               made;
      }
    }
  }
  // Colours set through these commands are answered without a commit or a run, whatever UPDATE
  // says.
  if (made) r.ok();
}

// No row here asks the frame for a parsed header, so each function begins with poSheet and stops
// there when no sheet is found.
constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL, false, vCellCommand},
    {E_CMD_PROJECT_SPREADSHEET_COPY_CELLS, false, vCellCommand},
    {E_CMD_PROJECT_SPREADSHEET_SET_EXPORT, false, vCellCommand},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_CELLS, false, vCellCommand},
    {E_CMD_PROJECT_SPREADSHEET_PASTE_CELLS, false, vPaste},
    {E_CMD_PROJECT_SPREADSHEET_INSERT_ROW, false, vRowOrColumn},
    {E_CMD_PROJECT_SPREADSHEET_INSERT_COLUMN, false, vRowOrColumn},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_ROW, false, vRowOrColumn},
    {E_CMD_PROJECT_SPREADSHEET_DELETE_COLUMN, false, vRowOrColumn},
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL_TEXT_COLOR, false, vColour},
    {E_CMD_PROJECT_SPREADSHEET_SET_CELL_BG_COLOR, false, vColour},
};

}  // namespace

const ProjectRow* poSpreadsheetRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
