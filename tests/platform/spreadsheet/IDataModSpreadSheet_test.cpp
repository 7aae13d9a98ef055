// The spreadsheet module's cells, clipboard and shifts.

#include "platform/spreadsheet/IDataModSpreadSheet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A null pointer also casts to null, so this one check fails both when the name is unknown and
// when it yields another type.
TEST(IDataModSpreadSheet, IsCreatedByName) {
  std::unique_ptr<IData> node(IData::poCreateIData("IDataModSpreadSheet"));
  EXPECT_NE(dynamic_cast<IDataModSpreadSheet*>(node.get()), nullptr);
}

TEST(IDataModSpreadSheet, EditsOutsideTheTablesAreRefused) {
  IDataModSpreadSheet sheet;
  EXPECT_TRUE(sheet.vSetCell(0, 1, 2, "x", 1, 2));
  EXPECT_FALSE(sheet.vSetCell(0, CalculationCollection::kRows, 0, "x", 1, 2));
  EXPECT_FALSE(sheet.vSetCellBGColor(CalculationCollection::kTables, 0, 0, 1));
  // The block is first row, first column, row count, column count. 0xFFFFFFFF rows exceed the
  // table, and the cell set above must survive.
  EXPECT_FALSE(sheet.deleteCells(0, {{0, 0, 0xFFFFFFFFu, 1}}));
  EXPECT_EQ(sheet.collection().cellCount(), 1u);
}

TEST(IDataModSpreadSheet, CopyCutAndPaste) {
  IDataModSpreadSheet sheet;
  sheet.vSetCell(0, 1, 1, "a", 0, 0);
  sheet.vSetCell(0, 1, 2, "b", 0, 0);
  ASSERT_TRUE(sheet.copyCellsToClipboard(0, {{1, 1, 1, 2}}));
  // The two numbers are an offset added to the copied position: "b" goes from row 1, column 2 to
  // row 1 + 5, column 2 + 0.
  ASSERT_TRUE(sheet.pasteCellsFromClipboard(0, 5, 0));
  ASSERT_NE(sheet.collection().poFindCell(0, 6, 2), nullptr);
  EXPECT_EQ(sheet.collection().poFindCell(0, 6, 2)->text(), "b");
  // A larger target block is filled by repeating the clipboard. The 1 by 2 copy fills 2 by 4 as a
  // b a b, so column 3 of row 11 holds "b".
  ASSERT_TRUE(sheet.pasteCellsFromClipboard(0, CellBlock{10, 0, 2, 4}));
  EXPECT_EQ(sheet.collection().poFindCell(0, 11, 3)->text(), "b");
  // Row 1 - 5 would be negative.
  EXPECT_FALSE(sheet.pasteCellsFromClipboard(0, -5, 0));
}

TEST(IDataModSpreadSheet, RowsShiftTheCellsBelow) {
  IDataModSpreadSheet sheet;
  sheet.vSetCell(0, 3, 0, "x", 0, 0);
  // Inserting at row 2 moves "x" from row 3 to row 4, which is then the row to delete.
  ASSERT_TRUE(sheet.insertRow(0, 2));
  EXPECT_NE(sheet.collection().poFindCell(0, 4, 0), nullptr);
  ASSERT_TRUE(sheet.deleteRow(0, 4));
  EXPECT_EQ(sheet.collection().cellCount(), 0u);
}

}  // namespace
