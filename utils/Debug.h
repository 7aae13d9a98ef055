#pragma once
// The debug print used by every part of the process.

#include <cstdarg>
#include <string>

extern "C" {
// 1 (the start value) prints, 0 silences every line.
extern int g_DebugMsgOn;

// Formats one line of at most 8191 characters, writes it to stdout and flushes.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// printf into a string, cut like a debug line at 8191 characters; empty when the
// format fails.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatText(const char* format, va_list args);
