#pragma once
// The debug print used by every part of the process.

#include <cstdarg>
#include <string>

extern "C" {
// 1 (the start value) prints, 0 silences every line.
extern int g_DebugMsgOn;

// Formats one line of at most 8191 characters, writes it to stdout and flushes
// (with it every deferred line before it, in order).
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// As debugPrintf, but the line waits in stdout's buffer: the next flushed
// line, or debugFlushDeferred(), writes it in the same system call. For a line that
// a flushed one is sure to follow soon (a request's, before its reply's): a
// process killed meanwhile loses it, but never a line before a flushed one.
void debugPrintfDeferred(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True while a deferred line waits for its flush.
bool debugHasDeferred();
void debugFlushDeferred();

// printf into a string, cut like a debug line at 8191 characters; empty when the
// format fails.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatText(const char* format, va_list args);
