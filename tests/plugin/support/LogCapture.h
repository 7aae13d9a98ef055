#pragma once
// Collects the plug-in's log lines while it lives.

#include <mutex>
#include <string>
#include <vector>

namespace kestrel_test {

struct LogLine {
  int level;
  std::string category;
  std::string text;
};

class LogCapture {
public:
  LogCapture();
  ~LogCapture();

  std::vector<LogLine> lines() const;
  // Lines whose text contains `fragment`.
  size_t count(const std::string& fragment) const;
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }
  void clear();

private:
  mutable std::mutex m_mutex;
  std::vector<LogLine> m_lines;  // guarded by m_mutex
};

}  // namespace kestrel_test
