#include "utils/Debug.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

int g_DebugMsgOn = 1;

void debugPrintf(const char* format, ...) {
  if (g_DebugMsgOn != 1) return;
  // 8191 characters at most, then room for the newline: the line goes out in
  // one fwrite, so lines of concurrent callers never interleave.
  constexpr int kMaxText = 8191;
  char buffer[kMaxText + 2];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, kMaxText + 1, format, args);
  va_end(args);
  if (length < 0) length = 0;
  if (length > kMaxText) length = kMaxText;
  buffer[length] = '\n';
  fwrite(buffer, 1, static_cast<size_t>(length) + 1, stdout);
  fflush(stdout);
}

}  // extern "C"
