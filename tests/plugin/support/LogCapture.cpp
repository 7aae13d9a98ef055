/*
 * Hooks a handler into the process-wide logger that stores each message under a mutex, and gives
 * readers copies or counts taken under the same lock.
 */
#include "tests/plugin/support/LogCapture.h"

#include "platform/stelog/SystemLogger.h"

namespace kestrel_test {

LogCapture::LogCapture() {
  ns_log::SystemLogger::getInstance().setHandler(
      [this](int level, const std::string& category, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({level, category, text});
      });
}

// The handler holds `this`, so it is taken out before the members it uses are destroyed.
LogCapture::~LogCapture() { ns_log::SystemLogger::getInstance().setHandler(nullptr); }

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

size_t LogCapture::count(const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const LogLine& line : m_lines) n += line.text.find(fragment) != std::string::npos;
  return n;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

}  // namespace kestrel_test
