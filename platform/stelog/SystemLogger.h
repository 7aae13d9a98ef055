#pragma once
// Stand-in of the system logging library: one process-wide logger that
// formats printf-style lines and writes them to standard error, or to the
// file named by STELOG_FILE. Lines above the level in STELOG_LEVEL (default 5)
// are dropped. Levels: 1 error, 2 warning, 3 info, 4 dump, 5 trace.

#include <cstdio>
#include <functional>
#include <string>

#include "utils/Mutex.h"

namespace ns_log {

class SystemLogger {
public:
  // Receives each line instead of the file (tests). Called under the logger's lock.
  using Handler = std::function<void(int level, const std::string& category, const std::string& text)>;

  static SystemLogger& getInstance();

  void writeLogFormat(int level, const char* category, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  void setLevel(int level);
  int level() const;
  // An empty handler gives the output back to the file.
  void setHandler(Handler handler);

  SystemLogger(const SystemLogger&) = delete;
  SystemLogger& operator=(const SystemLogger&) = delete;

private:
  SystemLogger();
  ~SystemLogger();

  mutable Mutex m_mutex;
  int m_level GUARDED_BY(m_mutex);
  FILE* m_out GUARDED_BY(m_mutex);  // stderr or our own file
  bool m_ownsOut;                   // set once in the constructor
  Handler m_handler GUARDED_BY(m_mutex);
};

}  // namespace ns_log
