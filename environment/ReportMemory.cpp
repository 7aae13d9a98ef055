/*
 * Takes total RAM from sysinfo and available RAM from a text file, both as kB with 0 for a
 * failure. The file's path has its own mutex and is copied out under it, so the lock is not held
 * while the file is read.
 */
#include "environment/ReportMemory.h"

#include <sys/sysinfo.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "utils/Mutex.h"

namespace {

Mutex g_pathMutex;
std::string g_memInfoPath GUARDED_BY(g_pathMutex) = "/proc/meminfo";

std::string memInfoPath() {
  MutexLock lock(g_pathMutex);
  return g_memInfoPath;
}

// The number between the first ':' and the first "kB" of `line`, or 0.
unsigned figureOf(const std::string& line) {
  const std::string::size_type colon = line.find(':');
  const std::string::size_type unit = line.find("kB");
  if (colon == std::string::npos || unit == std::string::npos || unit <= colon) return 0;
  // For "MemAvailable:  2048 kB" this cuts out "  2048 "; strtoll skips the leading blanks and
  // stops at the trailing one.
  const std::string text = line.substr(colon + 1, unit - colon - 1);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno != 0 || value < 0) return 0;
  return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
}

}  // namespace

void setMemInfoPath(const std::string& path) {
  MutexLock lock(g_pathMutex);
  g_memInfoPath = path;
}

unsigned MemAvailPhys(memCategory category) {
  if (category == E_MEM_TOTAL) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // Widened before multiplying, because the product can exceed a 32-bit unsigned long.
    const unsigned long long kb =
        static_cast<unsigned long long>(info.totalram) * info.mem_unit / 1024;
    return kb > UINT_MAX ? UINT_MAX : static_cast<unsigned>(kb);
  }
  if (category != E_MEM_AVAILABLE) return 0;
  std::ifstream file(memInfoPath());
  std::string line;
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(file, line)) return 0;
  }
  return figureOf(line);
}
