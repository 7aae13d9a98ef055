// A card that takes no folders needs a read-only mount: the one test here
// that keeps the user and mount namespace.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

TEST(FileSystemReadOnlyCard, CreateMissingDirsOnACardThatTakesNoFolders) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  const FileSystem files(EnvRoots::below("/", ""));
  fs::create_directories("/var/opt/ombrel");
  ASSERT_TRUE(fake_roots::insertReadOnlyCard());
  // And no vendor directory either: every creation fails.
  ASSERT_TRUE(fake_roots::mountTmpfs("/var/opt/ombrel"));
  ASSERT_EQ(::mount(nullptr, "/var/opt/ombrel", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  CapturedLog log;
  EXPECT_FALSE(files.createMissingDirs());
  EXPECT_TRUE(log.contains("Error while creating missing directories: Read-only file system"));
  ::umount2("/var/opt/ombrel", MNT_DETACH);
  fake_roots::removeCard();
}
