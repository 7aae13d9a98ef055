// The writes that need a file system of their own (a full one, a read-only
// one): the tests here keep the user and mount namespace.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;
using path = fs::path;
using Bytes = std::vector<uint8_t>;

namespace {

// A failed read is reported with its path but does not stop the test, so the caller's comparison
// still runs on whatever the buffer holds.
Bytes contentOf(const path& p) {
  Bytes bytes;
  EXPECT_TRUE(FileSystem::readFile(p, bytes)) << p;
  return bytes;
}

class FileSystemFilesMounted : public testing::Test {
 protected:
  void SetUp() override { OMBREL_REQUIRE_FAKE_ROOTS(); }
};

}  // namespace

TEST_F(FileSystemFilesMounted, FailedWriteLeavesTheTargetAndIsNotRenamed) {
  // A full card: the temporary file cannot take the new content.
  const path card = "/tmp/small";
  fs::create_directories(card);
  // The size limit makes the later write fail: the 8 bytes of "previous" fit into 64 KiB, while
  // the 256 KiB write is four times the whole mount.
  ASSERT_TRUE(fake_roots::mountTmpfs(card.c_str(), "size=64k"));
  const path target = card / "flash.xml";
  ASSERT_TRUE(FileSystem::writeFile(target, std::string("previous")));

  EXPECT_FALSE(FileSystem::writeFile(target, Bytes(256 * 1024, 'x')));
  EXPECT_EQ(contentOf(target), (Bytes{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  EXPECT_FALSE(fs::exists(target.string() + ".new"));
  ::umount2(card.c_str(), MNT_DETACH);
}

TEST_F(FileSystemFilesMounted, AWriteIntoAReadOnlyFolderIsLoggedAsAFailure) {
  const path folder = "/tmp/readonly";
  fs::create_directories(folder);
  ASSERT_TRUE(fake_roots::mountTmpfs(folder.c_str()));
  ASSERT_TRUE(FileSystem::writeFile(folder / "f", std::string("before")));
  // The remount has to follow the first write, since the file must exist before the mount refuses
  // changes. MS_REMOUNT alters the flags of the mount in place, so its files stay readable.
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  // Capturing starts after the setup write, whose own "~~Wrote file" line would otherwise spoil
  // the check below that no success is logged.
  CapturedLog log;
  EXPECT_FALSE(FileSystem::writeFile(folder / "f", std::string("after")));
  EXPECT_TRUE(log.contains("Error: Could not write file:( /tmp/readonly/f ) (")) << log.text();
  EXPECT_TRUE(log.contains(": Read-only file system)")) << log.text();
  EXPECT_FALSE(log.contains("~~Wrote file"));
  EXPECT_EQ(contentOf(folder / "f"), (Bytes{'b', 'e', 'f', 'o', 'r', 'e'}));
  ::umount2(folder.c_str(), MNT_DETACH);
}
