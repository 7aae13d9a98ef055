#include "platform/device/SensorSteps.h"


#include <sstream>
#include <thread>

#include "utils/Debug.h"

namespace Device {

namespace {

struct NamedStep {
  const char* word;
  int code;
};

constexpr NamedStep kWords[] = {
    {"new-data", SensorSteps::kNewData},         {"connected", SensorSteps::kConnected},
    {"lost", SensorSteps::kLost},                {"output-ready", SensorSteps::kOutputReady},
    {"idle", SensorSteps::kIdle},
};

// The code of a step word; -1 for none.
int stepCode(const std::string& word) {
  for (const NamedStep& named : kWords) {
    if (word == named.word) return named.code;
  }
  const bool number = !word.empty() && word.size() <= 2 &&
                      word.find_first_not_of("0123456789") == std::string::npos;
  if (!number) return -1;
  return std::stoi(word);
}

std::string restOfLine(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) {
    rest.pop_back();
  }
  return rest;
}

}  // namespace

SensorSteps::SensorSteps(std::string scriptPath) : m_oScript(std::move(scriptPath)) {}

int SensorSteps::step() {
  Clock::time_point due;
  int code = kIdle;
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    refreshLocked();
    const Clock::duration period = std::chrono::milliseconds(m_s32PeriodMs);
    const Clock::time_point now = Clock::now();
    // After a long pause the sensor has one frame ready, not a backlog.
    if (m_oNextStep < now - period) m_oNextStep = now;
    due = m_oNextStep;
    m_oNextStep += period;
    code = m_uNext < m_oSteps.size() ? m_oSteps[m_uNext++] : m_s32Then;
  }
  std::this_thread::sleep_until(due);
  return code;
}

bool SensorSteps::articleSerialNumber(std::string& article, std::string& serial) {
  std::lock_guard<std::mutex> lock(m_oMutex);
  refreshLocked();
  if (m_oArticle.empty() || m_oSerial.empty()) return false;
  article = m_oArticle;
  serial = m_oSerial;
  return true;
}

void SensorSteps::refreshLocked() {
  std::string text;
  if (m_oScript.changed(text)) parseLocked(text);
}

void SensorSteps::parseLocked(const std::string& text) {
  m_oSteps.clear();
  m_uNext = 0;
  m_s32Then = kIdle;
  m_s32PeriodMs = kDefaultPeriodMs;
  m_oArticle.clear();
  m_oSerial.clear();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    bool valid = true;
    if (keyword == "steps") {
      std::vector<int> codes;
      std::string word;
      while (valid && words >> word) {
        codes.push_back(stepCode(word));
        valid = codes.back() >= 0;
      }
      if (valid) m_oSteps.insert(m_oSteps.end(), codes.begin(), codes.end());
    } else if (keyword == "then") {
      std::string word;
      std::string extra;
      const int code = (words >> word) ? stepCode(word) : -1;
      valid = code >= 0 && !(words >> extra);
      if (valid) m_s32Then = code;
    } else if (keyword == "period") {
      int ms = 0;
      std::string extra;
      valid = (words >> ms) && !(words >> extra) && ms >= 1 && ms <= 1000;
      if (valid) m_s32PeriodMs = ms;
    } else if (keyword == "article") {
      m_oArticle = restOfLine(words);
    } else if (keyword == "serial") {
      m_oSerial = restOfLine(words);
    }
    if (!valid) {
      debugPrintf("Warning: sensor script (%s) line %d ignored", m_oScript.path().c_str(), number);
    }
  }
}

}  // namespace Device
