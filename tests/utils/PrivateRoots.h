#pragma once
// Folders of a test's own in place of the device's: a fresh folder below
// gtest's temporary folder holding var/opt/ombrel, media/card and tmp (the card
// left out until insertCard), removed with everything in it at the end.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "utils/FileSystem.h"

class PrivateRoots {
 public:
  explicit PrivateRoots(const std::string& deviceName = "application") {
    std::string name = testing::TempDir() + "roots.XXXXXX";  // TempDir ends with a slash
    if (::mkdtemp(&name[0]) == nullptr) throw std::runtime_error("no private roots: mkdtemp");
    m_oBase = boost::filesystem::canonical(name);
    m_oFiles = FileSystem(EnvRoots::below(m_oBase, deviceName));
    boost::filesystem::create_directories(roots().vendorFolder);
    boost::filesystem::create_directories(roots().card.parent_path());
    boost::filesystem::create_directories(roots().tempParent);
  }
  ~PrivateRoots() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(m_oBase, ignored);
  }
  PrivateRoots(const PrivateRoots&) = delete;
  PrivateRoots& operator=(const PrivateRoots&) = delete;

  const boost::filesystem::path& base() const { return m_oBase; }
  const EnvRoots& roots() const { return m_oFiles.roots(); }
  const FileSystem& files() const { return m_oFiles; }

  // A card is present: its folder exists (empty).
  void insertCard() const { boost::filesystem::create_directories(roots().card); }
  // No card: nothing at its folder.
  void removeCard() const {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(roots().card, ignored);
  }

 private:
  boost::filesystem::path m_oBase;
  FileSystem m_oFiles;
};
