#pragma once
// The browser visualization's binary endpoint: a request body (one flatbuffer)
// goes to the browser half, its reply bytes go back. Requests that change the
// device, and every password change, need the digest login while the password
// file exists. Bodies are bounded.

#include <cstddef>

struct WebServices;
struct mg_connection;

// Largest request body taken; a larger one is answered with 413.
inline constexpr long long kMaxVisualizationBody = 16LL * 1024 * 1024;

// 1 when the request was answered, 0 when the server shall serve it as a file.
int visualization_handler(mg_connection* conn, const WebServices& services);
