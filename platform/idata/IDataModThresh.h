#pragma once
// A threshold module: teaching takes the grey value at an image position.

#include <string>

#include "platform/idata/IDataMod.h"

class IDataModThresh : public IDataMod {
 public:
  explicit IDataModThresh(const std::string& description = "Module Threshold")
      : IDataMod(description) {}

  // 0 when taught; a negative position is refused.
  virtual int teach(int x, int y) {
    if (x < 0 || y < 0) return 1;
    m_s32TaughtX = x;
    m_s32TaughtY = y;
    ++m_u32Teaches;
    return 0;
  }
  unsigned u32Teaches() const { return m_u32Teaches; }
  int s32TaughtX() const { return m_s32TaughtX; }
  int s32TaughtY() const { return m_s32TaughtY; }
  // What a saved module was taught.
  void vRestoreTeach(int x, int y, unsigned teaches) {
    m_s32TaughtX = x;
    m_s32TaughtY = y;
    m_u32Teaches = teaches;
  }

 private:
  int m_s32TaughtX = -1;
  int m_s32TaughtY = -1;
  unsigned m_u32Teaches = 0;
};
