#pragma once
// Whole files as text, for tests that set up or check files on disk.

#include <fstream>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>

// The file's bytes; empty when it cannot be read.
inline std::string readText(const boost::filesystem::path& p) {
  std::ifstream in(p.string(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file, making its folder first.
inline void writeText(const boost::filesystem::path& p, const std::string& text) {
  boost::filesystem::create_directories(p.parent_path());
  std::ofstream(p.string(), std::ios::binary) << text;
}
