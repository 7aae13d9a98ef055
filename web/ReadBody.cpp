/*
 * Repeats mg_read until the buffer is full; a result of zero or less ends the loop, so callers
 * must compare the count with `length`.
 */
#include "web/ReadBody.h"

#include <civetweb.h>

std::size_t readUpTo(mg_connection* conn, void* buffer, std::size_t length) {
  char* const bytes = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < length) {
    const int n = mg_read(conn, bytes + got, length - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}
