/*
 * Turns the sensor script's text into a SensorScript and notices when the file behind it has
 * changed. Parsing goes line by line: the first word picks the branch, and a line takes effect
 * only if all of it is valid, otherwise it is noted in rejected. ScriptFile compares the file's
 * time and size with those of its last reading and parses the whole text again on a difference, so
 * nothing carries over from an earlier script.
 */
#include "platform/device/ScriptFile.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "utils/Debug.h"

namespace Device {

namespace {

struct NamedStep {
  const char* word;
  int code;
};

// The quiet codes have no word here; a script can give them only as the numbers 5 and 6.
constexpr NamedStep kWords[] = {
    {"new-data", StepCodes::kNewData},         {"connected", StepCodes::kConnected},
    {"lost", StepCodes::kLost},                {"output-ready", StepCodes::kOutputReady},
    {"idle", StepCodes::kIdle},
};

// The code of a step word; -1 for none.
int stepCode(const std::string& word) {
  for (const NamedStep& named : kWords) {
    if (word == named.word) return named.code;
  }
  // At most two digits, so std::stoi cannot throw and the code stays within 0 to 99: "07" gives 7,
  // while "100" and "-1" are refused.
  const bool number = !word.empty() && word.size() <= 2 &&
                      word.find_first_not_of("0123456789") == std::string::npos;
  if (!number) return -1;
  return std::stoi(word);
}

// Keeps blanks inside the text, drops those around it and the carriage return of a CRLF file. A
// keyword with nothing after it gives an empty string.
std::string restOfLine(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  boost::trim_right_if(rest, boost::is_any_of(" \t\r"));
  return rest;
}

bool parseIo(std::istringstream& words, SensorScript& script) {
  int index = -1;
  std::string direction;
  int level = -1;
  std::string rest;
  if (!(words >> index >> direction >> level) || (words >> rest) || index < 0 ||
      index >= SensorScript::kIoLines || (direction != "input" && direction != "output") ||
      (level != 0 && level != 1)) {
    return false;
  }
  script.ioLines[index] = SensorScript::IoLine{direction == "output", level == 1};
  return true;
}

// sample <width> <height> <format>: sizes 1 to 20000, format 0 to 99.
bool parseSample(std::istringstream& words, SensorScript& script) {
  SensorScript::Sample sample;
  std::string rest;
  if (!(words >> sample.width >> sample.height >> sample.format) || (words >> rest) ||
      sample.width < 1 || sample.width > 20000 || sample.height < 1 || sample.height > 20000 ||
      sample.format < 0 || sample.format > 99) {
    return false;
  }
  // A level line may stand before the sample line, so its setting is carried over when the whole
  // sample is replaced.
  sample.frameLevel = script.sample.frameLevel;
  script.sample = sample;
  script.hasSample = true;
  return true;
}

}  // namespace

SensorScript SensorScript::parse(const std::string& text) {
  SensorScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    bool valid = true;
    Part part = kSteps;
    if (keyword == "io") {
      part = kIo;
      valid = parseIo(words, script);
    } else if (keyword == "steps") {
      // Collected apart first, so that one bad word drops its whole line. Several steps lines add
      // up in order.
      std::vector<int> codes;
      std::string word;
      while (valid && words >> word) {
        codes.push_back(stepCode(word));
        valid = codes.back() >= 0;
      }
      if (valid) script.steps.insert(script.steps.end(), codes.begin(), codes.end());
    } else if (keyword == "then") {
      std::string word;
      std::string extra;
      const int code = (words >> word) ? stepCode(word) : -1;
      valid = code >= 0 && !(words >> extra);
      if (valid) script.then = code;
    } else if (keyword == "period") {
      int ms = 0;
      std::string extra;
      valid = (words >> ms) && !(words >> extra) && ms >= 1 && ms <= 1000;
      if (valid) script.periodMs = ms;
    } else if (keyword == "sample") {
      valid = parseSample(words, script);
    } else if (keyword == "level") {
      std::string word;
      std::string extra;
      valid = (words >> word) && (word == "frame" || word == "gradient") && !(words >> extra);
      if (valid) script.sample.frameLevel = word == "frame";
    } else if (keyword == "article") {
      script.article = restOfLine(words);
    } else if (keyword == "serial") {
      script.serial = restOfLine(words);
    }
    // Unknown keywords, "#" among them, leave valid true and so are not listed here.
    if (!valid) script.rejected.push_back(Rejected{number, part});
  }
  return script;
}

// A missing file has stamp and size -1, the same as the starting values: missing from the start it
// gives false, but deleted later it gives true once, with a script of defaults.
bool ScriptFile::changed(SensorScript& script, SensorScript::Part part) {
  if (m_oPath.empty()) return false;
  struct stat info {};
  int64_t stamp = -1;
  int64_t size = -1;
  if (::stat(m_oPath.c_str(), &info) == 0) {
    stamp = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    size = static_cast<int64_t>(info.st_size);
  }
  if (stamp == m_s64Stamp && size == m_s64Size) return false;
  // Taken before the file is read, so a write that lands in between still differs at the next
  // call.
  m_s64Stamp = stamp;
  m_s64Size = size;
  std::ifstream file(m_oPath);
  std::stringstream content;
  if (file) content << file.rdbuf();
  script = SensorScript::parse(content.str());
  for (const SensorScript::Rejected& rejected : script.rejected) {
    if (rejected.part != part) continue;
    debugPrintf("Warning: sensor script (%s) line %d ignored", m_oPath.c_str(), rejected.line);
  }
  return true;
}

}  // namespace Device
