#pragma once
// RAM figures of the system, in kB.

#include <string>

enum memCategory {
  E_MEM_AVAILABLE = 0,  // the third line of the meminfo file (MemAvailable)
  E_MEM_TOTAL = 1,      // sysinfo's total RAM
};

// 0 when the figure cannot be read, and for any other category.
unsigned MemAvailPhys(memCategory category);

// The file read for E_MEM_AVAILABLE; "/proc/meminfo" unless set. For tests.
void setMemInfoPath(const std::string& path);
