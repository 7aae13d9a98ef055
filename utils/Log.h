#pragma once
// A stream buffer that sends each flushed line to the system log and to stdout.
// Used by components that run in this process; the program itself uses
// debugPrintf.

#include <ostream>
#include <streambuf>
#include <string>

namespace Debug {

// A Log, like a stream, is written by one thread at a time; the emitting of
// lines is serialised across all logs.
class Log : public std::streambuf {
 public:
  static constexpr int kDefaultPriority = 7;  // LOG_DEBUG
  static constexpr size_t kMaxIdentity = 50;

  // openlog() is process-wide: the last Log constructed sets identity and
  // facility for every one of them.
  Log(const std::string& identity, int facility);
  ~Log() override;

  void setPriority(int priority) { priority_ = priority; }
  int priority() const { return priority_; }
  const char* identity() const { return identity_; }

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  std::string text_;
  int facility_;
  int priority_ = kDefaultPriority;
  char identity_[kMaxIdentity + 1];
};

struct LogPriority {
  int priority;
};

// Sets the priority of the next line; only for streams whose buffer is a Log.
std::ostream& operator<<(std::ostream& os, const LogPriority& p);

// Kept for components that call it; traces are not stored on this device.
void persistentTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Debug
