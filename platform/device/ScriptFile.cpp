#include "platform/device/ScriptFile.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace Device {

bool ScriptFile::changed(std::string& text) {
  if (m_oPath.empty()) return false;
  struct stat info {};
  int64_t stamp = -1;
  int64_t size = -1;
  if (::stat(m_oPath.c_str(), &info) == 0) {
    stamp = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    size = static_cast<int64_t>(info.st_size);
  }
  if (stamp == m_s64Stamp && size == m_s64Size) return false;
  m_s64Stamp = stamp;
  m_s64Size = size;
  std::ifstream file(m_oPath);
  std::stringstream content;
  if (file) content << file.rdbuf();
  text = content.str();
  return true;
}

}  // namespace Device
