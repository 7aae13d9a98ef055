#include "platform/device/ScriptedSensor.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "utils/Debug.h"

namespace Device {

ScriptedSensor::ScriptedSensor(std::string scriptPath) : m_oPath(std::move(scriptPath)) {}

std::string ScriptedSensor::scriptPathFromEnvironment() {
  const char* path = std::getenv(kScriptVariable);
  return path != nullptr ? path : "";
}

ScriptedSensor::IoLine ScriptedSensor::ioLine(int line) {
  std::lock_guard<std::mutex> lock(m_oMutex);
  refreshLocked();
  if (line < 0 || line >= kIoLines) return IoLine();
  return m_aLines[line];
}

void ScriptedSensor::setIoLine(int line, IoLine value) {
  std::lock_guard<std::mutex> lock(m_oMutex);
  refreshLocked();
  if (line < 0 || line >= kIoLines) return;
  m_aLines[line] = value;
}

void ScriptedSensor::refreshLocked() {
  if (m_oPath.empty()) return;
  struct stat info {};
  int64_t stamp = -1;
  int64_t size = -1;
  if (::stat(m_oPath.c_str(), &info) == 0) {
    stamp = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    size = static_cast<int64_t>(info.st_size);
  }
  if (stamp == m_s64Stamp && size == m_s64Size) return;
  m_s64Stamp = stamp;
  m_s64Size = size;
  std::ifstream file(m_oPath);
  std::stringstream text;
  if (file) text << file.rdbuf();
  parseLocked(text.str());
}

void ScriptedSensor::parseLocked(const std::string& text) {
  m_aLines.fill(IoLine());
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#' || keyword != "io") continue;
    int index = -1;
    std::string direction;
    int level = -1;
    std::string rest;
    if (!(words >> index >> direction >> level) || (words >> rest) || index < 0 ||
        index >= kIoLines || (direction != "input" && direction != "output") ||
        (level != 0 && level != 1)) {
      debugPrintf("Warning: sensor script (%s) line %d ignored", m_oPath.c_str(), number);
      continue;
    }
    m_aLines[index] = IoLine{direction == "output", level == 1};
  }
}

}  // namespace Device
