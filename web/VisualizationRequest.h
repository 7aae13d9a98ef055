#pragma once
// What the web server reads itself of a visualization request body (a flatbuffer
// `Request`), before handing it on: its kind, and the text of an Echo. Bodies
// come from the network, so each read verifies the buffer first.

#include <cstdint>
#include <string>
#include <vector>

// The `content_type` of the body's root table; -1 when the body is not a table.
int s32RequestKind(const std::vector<uint8_t>& body);
// Whether a request of that kind needs the login: every kind but the read-only
// ones (the getters and Echo); unreadable bodies (-1) and kinds this build does
// not know count as changing.
bool bIsChangingKind(int kind);
// The text of an Echo request up to its first zero byte; false for any other body.
bool bEchoText(const std::vector<uint8_t>& body, std::string& text);
