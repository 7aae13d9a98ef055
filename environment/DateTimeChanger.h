#pragma once
// The system's date and time as text.

#include <string>

class DateTimeChanger {
 public:
  // "YYYY-MM-DD hh:mm:ss" from the shell command date; empty when it cannot run.
  static std::string loadDate();
  // Whether the text before its first blank is a valid year-month-day date.
  // Changes nothing.
  static bool saveDate(std::string text);
};
