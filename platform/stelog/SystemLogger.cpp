/*
 * Filters, formats and writes log lines for the whole process through one instance. A line is
 * checked against the level, formatted, then given to the handler or, when none is set, to the
 * output chosen at construction. The mutex guards these settings but is released while formatting.
 */
#include "platform/stelog/SystemLogger.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace ns_log {
namespace {

const char* levelName(int level) {
  static const char* const kNames[] = {"none", "error", "warning", "info", "dump", "trace"};
  return level >= 0 && level <= 5 ? kNames[level] : "other";
}

}  // namespace

SystemLogger& SystemLogger::getInstance() {
  static SystemLogger instance;
  return instance;
}

SystemLogger::SystemLogger() : m_level(5), m_out(stderr), m_ownsOut(false) {
  // atoi gives 0 for text without a number, which drops lines above level 0.
  if (const char* level = std::getenv("STELOG_LEVEL")) m_level = std::atoi(level);
  if (const char* path = std::getenv("STELOG_FILE")) {
    // If the file cannot be opened, output stays on stderr.
    if (FILE* file = std::fopen(path, "a")) {
      m_out = file;
      m_ownsOut = true;
    }
  }
}

SystemLogger::~SystemLogger() {
  if (m_ownsOut) std::fclose(m_out);
}

void SystemLogger::writeLogFormat(int level, const char* category, const char* format, ...) {
  {
    MutexLock lock(m_mutex);
    if (level > m_level) return;
  }
  char small[512];
  std::vector<char> large;
  const char* text = small;
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // The returned length excludes the terminator: 511 still fits, 512 needs 513 bytes.
  if (length >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  } else if (length < 0) {
    // When formatting fails, the bare format string is logged.
    text = format;
  }
  va_end(again);

  MutexLock lock(m_mutex);
  if (m_handler) {
    m_handler(level, category ? category : "", text);
    return;
  }
  std::fprintf(m_out, "[%s] %s: %s\n", levelName(level), category ? category : "", text);
  std::fflush(m_out);
}

void SystemLogger::setLevel(int level) {
  MutexLock lock(m_mutex);
  m_level = level;
}

int SystemLogger::level() const {
  MutexLock lock(m_mutex);
  return m_level;
}

void SystemLogger::setHandler(Handler handler) {
  MutexLock lock(m_mutex);
  m_handler = std::move(handler);
}

}  // namespace ns_log
