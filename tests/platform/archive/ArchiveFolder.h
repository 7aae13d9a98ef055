#pragma once
// A fresh folder for archive files below the system temporary folder, removed
// at the end (with whatever a test mounted on its "small").

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <boost/filesystem/operations.hpp>

inline std::vector<uint8_t> readAll(const boost::filesystem::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ArchiverFiles : public testing::Test {
 protected:
  void SetUp() override {
    root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("archiver-%%%%-%%%%");
    boost::filesystem::create_directories(root);
  }
  void TearDown() override {
    ::umount2((root / "small").c_str(), MNT_DETACH);
    boost::filesystem::remove_all(root);
  }
  boost::filesystem::path root;
};
