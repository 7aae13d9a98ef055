/*
 * Keeps the levels and directions of the IO lines under one mutex, and each access first takes
 * over a changed script.
 */
#include "platform/device/ScriptedSensor.h"

#include <cstdlib>

namespace Device {

ScriptedSensor::ScriptedSensor(std::string scriptPath) : m_oScript(std::move(scriptPath)) {}

std::string ScriptedSensor::scriptPathFromEnvironment() {
  const char* path = std::getenv(kScriptVariable);
  return path != nullptr ? path : "";
}

ScriptedSensor::IoLine ScriptedSensor::ioLine(int line) {
  MutexLock lock(m_oMutex);
  refreshLocked();
  if (line < 0 || line >= kIoLines) return IoLine();
  return m_aLines[line];
}

void ScriptedSensor::setIoLine(int line, IoLine value) {
  MutexLock lock(m_oMutex);
  // Refreshing first keeps a script change already on disk from overwriting this value at the next
  // access.
  refreshLocked();
  if (line < 0 || line >= kIoLines) return;
  m_aLines[line] = value;
}

void ScriptedSensor::refreshLocked() {
  SensorScript script;
  if (m_oScript.changed(script, SensorScript::kIo)) m_aLines = script.ioLines;
}

}  // namespace Device
