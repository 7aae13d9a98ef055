#pragma once
// The sensor script as its readers see it: read again whenever it changed on disk.
// Not thread-safe; each reader guards its own ScriptFile.

#include <cstdint>
#include <string>

namespace Device {

class ScriptFile {
 public:
  explicit ScriptFile(std::string path) : m_oPath(std::move(path)) {}

  const std::string& path() const { return m_oPath; }
  // True with the whole file in text when it changed since the last call (a
  // missing file reads as empty); false when no path is set or nothing changed.
  bool changed(std::string& text);

 private:
  const std::string m_oPath;
  int64_t m_s64Stamp = -1;  // mtime of the file read
  int64_t m_s64Size = -1;
};

}  // namespace Device
