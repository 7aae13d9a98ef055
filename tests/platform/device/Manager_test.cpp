/*
 * Checks how the manager keeps its device registry: entries are added or replaced in memory, saved
 * to a file in the registry folder and read back by another manager. The folder must be set before
 * a save can work. A reload that fails leaves the entries in memory as they were.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "platform/device/Manager.h"
#include "utils/TempFiles.h"

namespace fs = boost::filesystem;
using Device::Manager;
using Device::RegistryEntry;

namespace {

// Entries of the same identifier can differ only in text10, which lets a test tell a replacement
// from the original.
RegistryEntry entry(const std::string& identifier, const std::string& mac) {
  RegistryEntry e;
  e.text1 = e.text2 = identifier;
  e.integer1 = 15;
  e.integer2 = 3;
  e.text10 = mac;
  return e;
}

}  // namespace

TEST(Manager, RegistrySurvivesARestart) {
  TempFiles folder;
  {
    Manager manager{Env::real()};
    manager.setDeviceRegistryPath(folder.tempFolderPath());
    manager.setTeachPlusPlayMode(true);
    EXPECT_TRUE(manager.teachPlusPlayMode());
    EXPECT_TRUE(manager.reloadDeviceRegistry());  // no file yet: empty
    EXPECT_TRUE(manager.registryEntries().empty());
    manager.writeRegistryEntry(entry("lumtrak-1", "00:00:00:00:00:01"));
    manager.writeRegistryEntry(entry("other", "-"));
    manager.writeRegistryEntry(entry("lumtrak-1", "02:aa:bb:cc:dd:ee"));  // replaces
    ASSERT_TRUE(manager.saveRegistry());
  }
  // The first manager is gone by now, so the entries can come only from the file. The teach plus
  // play mode set there does not come back with them.
  Manager manager{Env::real()};
  manager.setDeviceRegistryPath(folder.tempFolderPath());
  ASSERT_TRUE(manager.reloadDeviceRegistry());
  const std::vector<RegistryEntry> entries = manager.registryEntries();
  ASSERT_EQ(entries.size(), 2u);
  // Three writes leave two entries, and the replacement keeps the first place.
  EXPECT_EQ(entries[0], entry("lumtrak-1", "02:aa:bb:cc:dd:ee"));
  EXPECT_EQ(entries[1], entry("other", "-"));
  EXPECT_FALSE(manager.teachPlusPlayMode());
}

TEST(Manager, BrokenRegistryIsNotTaken) {
  TempFiles folder;
  Manager manager{Env::real()};
  manager.setDeviceRegistryPath(folder.tempFolderPath());
  manager.writeRegistryEntry(entry("kept", "-"));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // reload.
  std::ofstream((folder.tempFolderPath() / Manager::kRegistryFile).string()) << "not an entry\n";
  EXPECT_FALSE(manager.reloadDeviceRegistry());
  ASSERT_EQ(manager.registryEntries().size(), 1u);
  EXPECT_EQ(manager.registryEntries()[0].text1, "kept");
}

TEST(Manager, SaveNeedsARegistryFolder) {
  Manager manager{Env::real()};
  manager.writeRegistryEntry(entry("x", "-"));
  EXPECT_FALSE(manager.saveRegistry());
  TempFiles folder;
  manager.setDeviceRegistryPath(folder.tempFolderPath() / "control-unit");
  EXPECT_TRUE(manager.saveRegistry());  // the folder is made on the way
  EXPECT_TRUE(fs::exists(folder.tempFolderPath() / "control-unit" / Manager::kRegistryFile));
}

TEST(Manager, HasTheStandInsDevice) {
  Manager manager{Env::real()};
  EXPECT_EQ(manager.devices().size(), 1u);
}
