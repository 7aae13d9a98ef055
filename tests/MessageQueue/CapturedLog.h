/*
 * Ties GoogleTest's capture of stdout to the life of an object. The first call of text(), directly
 * or through lines() or contains(), ends the capture and keeps the result for later calls, so
 * output printed after it is not collected.
 */
#pragma once
// Collects what debugPrintf writes to stdout while the object lives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CapturedLog {
 public:
  CapturedLog() { testing::internal::CaptureStdout(); }
  ~CapturedLog() {
    // Ends a capture nobody read, since GoogleTest allows only one stdout capture at a time and a
    // later one would fail.
    if (!m_done) testing::internal::GetCapturedStdout();
  }
  // Stops capturing and returns everything written.
  const std::string& text() {
    if (!m_done) {
      m_text = testing::internal::GetCapturedStdout();
      m_done = true;
    }
    return m_text;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string::size_type begin = 0;
    const std::string& all = text();
    while (begin < all.size()) {
      std::string::size_type end = all.find('\n', begin);
      // A last line without a newline still counts as a line.
      if (end == std::string::npos) end = all.size();
      out.push_back(all.substr(begin, end - begin));
      begin = end + 1;
    }
    return out;
  }
  bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }

 private:
  std::string m_text;
  bool m_done = false;
};
