/*
 * Writes 200 answers in two shapes: one chunked, the other with its length announced before the
 * bytes, which the text answer reuses.
 */
#include "web/HttpAnswers.h"

#include <civetweb.h>

void sendChunkedResponse(mg_connection* conn, const char* type, const void* data, std::size_t length) {
  mg_printf(conn,
            "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
            "Content-Type: %s\r\n\r\n",
            type);
  if (length > 0) mg_send_chunk(conn, static_cast<const char*>(data), static_cast<unsigned>(length));
  // The zero-length chunk marks the end of the body; without it the client sees an incomplete
  // answer.
  mg_printf(conn, "0\r\n\r\n");
}

void sendBytesAnswer(mg_connection* conn, const char* type, const void* data, std::size_t length) {
  mg_send_http_ok(conn, type, static_cast<long long>(length));
  if (length > 0) mg_write(conn, data, length);
}

void sendTextAnswer(mg_connection* conn, const std::string& text) {
  sendBytesAnswer(conn, "text/plain", text.data(), text.size());
}
