#include "platform/device/ScriptedSensor.h"


#include <cstdlib>
#include <sstream>

#include "utils/Debug.h"

namespace Device {

ScriptedSensor::ScriptedSensor(std::string scriptPath) : m_oScript(std::move(scriptPath)) {}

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
  std::string text;
  if (m_oScript.changed(text)) parseLocked(text);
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
      debugPrintf("Warning: sensor script (%s) line %d ignored", m_oScript.path().c_str(), number);
      continue;
    }
    m_aLines[index] = IoLine{direction == "output", level == 1};
  }
}

}  // namespace Device
