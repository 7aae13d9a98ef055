#pragma once
// The figures of the status report.

#include <string>

// One digital IO line.
struct cReportIo {
  static constexpr int kDirectionNothing = 0;  // not read
  static constexpr int kDirectionInput = 1;
  static constexpr int kDirectionOutput = 2;

  int m_s32Channel = 0;  // 0..3
  int m_s32State = 0;    // level, 0 or 1
  int m_s32Direction = kDirectionNothing;
};

// One RAM figure.
struct cReportMem {
  enum MemType { Mem_Unknown = 0, Mem_Used = 1, Mem_Free = 2, Mem_Num = 3 };
  // The names of the types, indexed by type.
  static const std::string m_oMemTypes[Mem_Num + 1];

  std::string m_strPath;  // a data-tree path or empty
  std::string m_strUnit;  // "kB"
  int m_s32Size = 0;      // kB
  int m_s32MemType = Mem_Unknown;
};

// One module's processing time.
struct cReportProcessTime {
  std::string m_strModulePath;
  int m_s32Time = 0;
  std::string m_strUnit;  // "us"
};
