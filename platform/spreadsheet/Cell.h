#pragma once
// One cell of a spreadsheet table: its text (a value or a formula), colours,
// export flag and the offset its references were moved by.

#include <cstdint>
#include <string>

class Cell {
 public:
  static constexpr uint32_t kDefaultTextColor = 0xFF000000u;
  static constexpr uint32_t kDefaultFillColor = 0u;

  void vSetTextColor(uint32_t color) { m_u32TextColor = color; }
  void vSetFillColor(uint32_t color) { m_u32FillColor = color; }
  void vSetDescription(const std::string& text) { m_oText = text; }
  void offsetCellReferences(int32_t rows, int32_t columns) {
    m_s64RowOffset += rows;
    m_s64ColumnOffset += columns;
  }
  void vSetExport(bool on) { m_bExport = on; }
  // The offsets of a saved cell.
  void vSetOffsets(int64_t rows, int64_t columns) {
    m_s64RowOffset = rows;
    m_s64ColumnOffset = columns;
  }

  uint32_t u32TextColor() const { return m_u32TextColor; }
  uint32_t u32FillColor() const { return m_u32FillColor; }
  const std::string& text() const { return m_oText; }
  bool bExport() const { return m_bExport; }
  int64_t s64RowOffset() const { return m_s64RowOffset; }
  int64_t s64ColumnOffset() const { return m_s64ColumnOffset; }

 private:
  uint32_t m_u32TextColor = kDefaultTextColor;
  uint32_t m_u32FillColor = kDefaultFillColor;
  std::string m_oText;
  bool m_bExport = false;
  int64_t m_s64RowOffset = 0;
  int64_t m_s64ColumnOffset = 0;
};
