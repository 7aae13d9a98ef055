/*
 * Reads the system clock by running a shell command through a pipe, and checks date text with
 * Boost without setting the clock; the two functions share no state.
 */
#include "environment/DateTimeChanger.h"

#include <cstdio>
#include <iostream>

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>

namespace {

const char kDateCommand[] = "date +\"%Y-%m-%d %T\"";

}  // namespace

std::string DateTimeChanger::loadDate() {
  // A raw FILE* does not close itself, so the normal path and the catch block must both call
  // pclose.
  FILE* pipe = ::popen(kDateCommand, "r");
  if (!pipe) return "";
  std::string text;
  try {
    char buffer[65000];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, read);
    boost::algorithm::trim_right(text);
    boost::algorithm::trim_left(text);
  } catch (...) {
    ::pclose(pipe);
    std::cout << "**** Could not run command ' " << kDateCommand << " ' ****\n";
    throw;
  }
  ::pclose(pipe);
  std::cout << text << std::flush;
  return text;
}

bool DateTimeChanger::saveDate(std::string text) {
  // Without a blank, find gives npos and the whole text is taken. "2023-02-30 10:00:00" becomes
  // "2023-02-30", which from_simple_string rejects by throwing.
  const std::string date = text.substr(0, text.find(' '));
  try {
    const boost::gregorian::date parsed = boost::gregorian::from_simple_string(date);
    if (parsed.is_not_a_date()) throw std::out_of_range("not a date");
    return true;
  } catch (const std::exception&) {
    std::cout << "It is not a valid date ! \n" << std::endl;
    return false;
  }
}
