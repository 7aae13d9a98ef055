#include "utils/Debug.h"

#include <cstdio>

namespace {

constexpr int kMaxText = 8191;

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
  std::string line = vformatText(format, args);
  va_end(args);
  // The line goes out in one fwrite, so lines of concurrent callers never interleave.
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

}  // extern "C"
