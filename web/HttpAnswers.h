#pragma once
// The answer forms of the web pages. Every answer is a whole HTTP response: the
// short texts go out as text/plain with a length, never as bare bytes.

#include <cstddef>
#include <string>

struct mg_connection;

// One chunked HTTP/1.1 answer of `type`; an empty `data` sends no data chunk
// (an empty chunk would end the body early).
void sendChunkedResponse(mg_connection* conn, const char* type, const void* data, std::size_t length);
// 200 with the text as text/plain (an empty text gives an empty body).
void sendTextAnswer(mg_connection* conn, const std::string& text);
// 200 with the bytes and their length.
void sendBytesAnswer(mg_connection* conn, const char* type, const void* data, std::size_t length);
