#include "utils/Debug.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr int kMaxText = 8191;

// Set by a deferred line, cleared by each flush; read without stdout's lock only
// to skip a flush.
std::atomic<bool> g_bDeferred{false};

// The line goes out in one fwrite, so lines of concurrent callers never interleave.
void writeLine(const char* format, va_list args, bool flush) {
  std::string line = vformatText(format, args);
  line += '\n';
  flockfile(stdout);
  fwrite_unlocked(line.data(), 1, line.size(), stdout);
  if (flush) {
    fflush_unlocked(stdout);
    g_bDeferred.store(false, std::memory_order_relaxed);
  } else {
    g_bDeferred.store(true, std::memory_order_relaxed);
  }
  funlockfile(stdout);
}

}  // namespace

std::string vformatText(const char* format, va_list args) {
  char buffer[kMaxText + 1];
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) length = 0;
  if (length > kMaxText) length = kMaxText;
  return std::string(buffer, static_cast<size_t>(length));
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformatText(format, args);
  va_end(args);
  return text;
}

extern "C" {

int g_DebugMsgOn = 1;

void debugPrintf(const char* format, ...) {
  if (g_DebugMsgOn != 1) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args, true);
  va_end(args);
}

}  // extern "C"

void debugPrintfDeferred(const char* format, ...) {
  if (g_DebugMsgOn != 1) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args, false);
  va_end(args);
}

bool debugHasDeferred() { return g_bDeferred.load(std::memory_order_relaxed); }

void debugFlushDeferred() {
  if (!debugHasDeferred()) return;
  flockfile(stdout);
  fflush_unlocked(stdout);
  g_bDeferred.store(false, std::memory_order_relaxed);
  funlockfile(stdout);
}
