#pragma once
// A sensor script in the test's temporary folder, removed with the object.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

class TempScript {
 public:
  TempScript() : m_path(testing::TempDir() + "sensor_script_" + std::to_string(::getpid())) {}
  ~TempScript() { std::remove(m_path.c_str()); }
  void write(const std::string& text) { std::ofstream(m_path, std::ios::trunc) << text; }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};
