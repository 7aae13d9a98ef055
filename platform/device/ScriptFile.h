#pragma once
// The sensor script: its keywords (read by ScriptedSensor and SensorSteps, which
// say what they mean) and the file, read again whenever it changed on disk.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Device {

// The step codes of the scripted sensor.
struct StepCodes {
  static constexpr int kNewData = 1;
  static constexpr int kConnected = 2;
  static constexpr int kLost = 3;
  static constexpr int kOutputReady = 4;
  static constexpr int kConnectedQuiet = 5;
  static constexpr int kLostQuiet = 6;
  static constexpr int kIdle = 7;
};

// One reading of the script; a keyword's defaults where the script does not set it.
struct SensorScript {
  static constexpr int kIoLines = 4;
  static constexpr int kDefaultPeriodMs = 10;

  struct IoLine {
    bool output = false;
    bool level = false;
  };
  // A line that was ignored, and whose keywords it had: the io lines or the steps.
  enum Part { kIo, kSteps };
  struct Rejected {
    int line;
    Part part;
  };
  // The frames a new-data step delivers: width x height pixels of a pixel format
  // (1 and 6 grey, 2 to 5 and 7 colour, any other value kept as given).
  struct Sample {
    int width = 0;
    int height = 0;
    int format = 0;
    // Every pixel of frame n holds n (modulo 256) instead of a moving gradient.
    bool frameLevel = false;
  };

  static SensorScript parse(const std::string& text);

  std::array<IoLine, kIoLines> ioLines{};
  std::vector<int> steps;
  int then = StepCodes::kIdle;
  int periodMs = kDefaultPeriodMs;
  std::string article;
  std::string serial;
  bool hasSample = false;  // without a sample line the devices keep their own frames
  Sample sample;
  std::vector<Rejected> rejected;  // in the order of the lines
};

// Not thread-safe; each reader guards its own ScriptFile.
class ScriptFile {
 public:
  explicit ScriptFile(std::string path) : m_oPath(std::move(path)) {}

  const std::string& path() const { return m_oPath; }
  // True with the script read anew when the file changed since the last call (a
  // missing file reads as empty); false when no path is set or nothing changed.
  // Warns of the ignored lines of `part`, the reader's keywords.
  bool changed(SensorScript& script, SensorScript::Part part);

 private:
  const std::string m_oPath;
  int64_t m_s64Stamp = -1;  // mtime of the file read
  int64_t m_s64Size = -1;
};

}  // namespace Device
