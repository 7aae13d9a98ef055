#pragma once
// Reading a request body: the server may hand it over in pieces.

#include <cstddef>

struct mg_connection;

// Reads until `length` bytes are in `buffer` or the body ends; the bytes read.
std::size_t readUpTo(mg_connection* conn, void* buffer, std::size_t length);
