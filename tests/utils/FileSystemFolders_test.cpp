#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"
#include "utils/PathList.h"

namespace fs = boost::filesystem;
using path = fs::path;
using Names = std::vector<std::string>;

namespace {

const char* const kCardFolders[] = {"projects", "input",  "output", "teach-plus",
                                    "tmp",      "fonts", "firmware"};

void touch(const path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p.string()) << "x";
}

Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

class FileSystemFolders : public testing::Test {
 protected:
  void SetUp() override {
    OMBREL_REQUIRE_FAKE_ROOTS();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    fs::remove_all("/var/opt/ombrel");
    fake_roots::removeCard();
  }
  const path m_dir = "/tmp/folders";
};

}  // namespace

// Runs first: start-up calls createMissingDirs before the device folder is named.
TEST_F(FileSystemFolders, ConfigFolderWaitsForTheDeviceFolder) {
  fake_roots::insertCard();
  EXPECT_TRUE(FileSystem::createMissingDirs());
  EXPECT_FALSE(fs::exists("/var/opt/ombrel/config"));

  FileSystem::setLocalRootDir("application");
  EXPECT_TRUE(FileSystem::createMissingDirs());
  EXPECT_TRUE(fs::is_directory("/var/opt/ombrel/application/config"));
  EXPECT_FALSE(fs::exists("/var/opt/ombrel/config"));
}

TEST_F(FileSystemFolders, CreateMissingDirsMakesTheCardFolders) {
  FileSystem::setLocalRootDir("application");
  fake_roots::insertCard();
  touch("/media/card/projects/keep.q_p");
  EXPECT_TRUE(FileSystem::createMissingDirs());
  for (const char* folder : kCardFolders) EXPECT_TRUE(fs::is_directory(path("/media/card") / folder));
  EXPECT_TRUE(fs::is_directory(FileSystem::configPath()));
  EXPECT_TRUE(fs::exists("/media/card/projects/keep.q_p"));

  CapturedLog log;
  EXPECT_TRUE(FileSystem::createMissingDirs());
  EXPECT_EQ(log.text(), "");
}

TEST_F(FileSystemFolders, CreateMissingDirsWithoutCard) {
  FileSystem::setLocalRootDir("application");
  CapturedLog log;
  EXPECT_FALSE(FileSystem::createMissingDirs());
  EXPECT_EQ(log.text(), "sd card not mounted, some functionalities won't work properly\n");
  EXPECT_FALSE(fs::exists("/media/card"));
  EXPECT_FALSE(fs::exists(FileSystem::configPath()));
}

TEST_F(FileSystemFolders, CreateMissingDirsOnACardThatTakesNoFolders) {
  FileSystem::setLocalRootDir("");
  fs::create_directories("/var/opt/ombrel");
  ASSERT_TRUE(fake_roots::insertReadOnlyCard());
  // And no vendor directory either: every creation fails.
  ASSERT_TRUE(fake_roots::mountTmpfs("/var/opt/ombrel"));
  ASSERT_EQ(::mount(nullptr, "/var/opt/ombrel", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  CapturedLog log;
  EXPECT_FALSE(FileSystem::createMissingDirs());
  EXPECT_TRUE(log.contains("Error while creating missing directories: Read-only file system"));
  ::umount2("/var/opt/ombrel", MNT_DETACH);
  fake_roots::removeCard();
}

TEST_F(FileSystemFolders, CreateDirIfMissing) {
  touch(m_dir / "file");
  CapturedLog log;
  EXPECT_TRUE(FileSystem::createDirIfMissing(m_dir / "a" / "b"));
  EXPECT_TRUE(FileSystem::createDirIfMissing(m_dir / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b"));
  EXPECT_EQ(log.text(), "");
  CapturedLog failure;
  EXPECT_FALSE(FileSystem::createDirIfMissing(m_dir / "file"));
  EXPECT_FALSE(FileSystem::createDirIfMissing(m_dir / "file" / "sub"));
  EXPECT_TRUE(failure.contains("Error while creating missing directories: "));
}

TEST_F(FileSystemFolders, RemoveDirectory) {
  touch(m_dir / "tree" / "a" / "b" / "f");
  CapturedLog log;
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "tree"));
  EXPECT_FALSE(fs::exists(m_dir / "tree"));
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "tree"));
  EXPECT_TRUE(log.contains("Removing directory :: /tmp/folders/tree"));
}

// Links at and below the folder go themselves; what they name stays, also a
// folder named through a link in the removed one.
TEST_F(FileSystemFolders, RemoveDirectoryNeverFollowsALink) {
  touch(m_dir / "kept" / "sub" / "f");
  touch(m_dir / "tree" / "a" / "f");
  fs::create_directory_symlink(m_dir / "kept", m_dir / "tree" / "folder");
  fs::create_symlink(m_dir / "kept" / "sub" / "f", m_dir / "tree" / "a" / "file");
  fs::create_directory_symlink(m_dir / "kept", m_dir / "link");
  for (const char* removed : {"link", "tree"}) {
    EXPECT_TRUE(FileSystem::removeDirectory(m_dir / removed)) << removed;
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / removed))) << removed;
  }
  EXPECT_TRUE(fs::is_regular_file(m_dir / "kept" / "sub" / "f"));
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "kept" / "sub" / "."));
  EXPECT_FALSE(fs::exists(m_dir / "kept" / "sub"));
}

TEST_F(FileSystemFolders, FlatListings) {
  for (const char* name : {"a.q_p", "a.q_p.bak", "x.q_p.tmp", "x.q_p.new", "b.q_p", "notes.txt"}) {
    touch(m_dir / name);
  }
  fs::create_directories(m_dir / "sub.q_p");
  touch(m_dir / "sub.q_p" / "deep.q_p");

  EXPECT_EQ(sorted(FileSystem::listFiles(m_dir.string())),
            (Names{"a.q_p", "a.q_p.bak", "b.q_p", "notes.txt", "sub.q_p", "x.q_p.new", "x.q_p.tmp"}));
  // Only names that end with the extension: the leftovers of writes are no projects.
  EXPECT_EQ(sorted(FileSystem::listFilesByExtension(m_dir.string(), ".q_p")),
            (Names{"a.q_p", "b.q_p", "sub.q_p"}));
  EXPECT_TRUE(FileSystem::listFiles(std::string("/tmp/folders/missing")).empty());
  EXPECT_TRUE(FileSystem::listFilesByExtension(std::string("/tmp/folders/missing"), ".q_p").empty());
}

TEST_F(FileSystemFolders, RecursiveListingSkipsFoldersAndLinksToThem) {
  touch(m_dir / "top.q_p");
  touch(m_dir / "one" / "two" / "deep.q_p");
  touch(m_dir / "other" / "top.q_p");
  touch(m_dir / "other" / "top.q_p.tmp");
  fs::create_directories(m_dir / "emptyFolder");
  fs::create_symlink("/tmp/folders/one", m_dir / "linkToFolder");
  fs::create_symlink("/tmp/folders/top.q_p", m_dir / "linkToFile");

  const PathList all = FileSystem::listFiles(m_dir);
  const std::vector<path> want = {m_dir / "linkToFile", m_dir / "one" / "two" / "deep.q_p",
                                  m_dir / "other" / "top.q_p", m_dir / "other" / "top.q_p.tmp",
                                  m_dir / "top.q_p"};
  EXPECT_EQ(std::vector<path>(all.begin(), all.end()), want);

  const PathList names = FileSystem::listFilesByExtension(m_dir, ".q_p");
  EXPECT_EQ(std::vector<path>(names.begin(), names.end()),
            (std::vector<path>{"deep.q_p", "top.q_p"}));
}

TEST_F(FileSystemFolders, RecursiveListingOfANonFolderGivesItself) {
  touch(m_dir / "file");
  for (const path& p : {m_dir / "file", m_dir / "missing"}) {
    const PathList list = FileSystem::listFiles(p);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(*list.begin(), p);
  }
}

TEST_F(FileSystemFolders, CopyDirCopiesWithoutOverwriting) {
  touch(m_dir / "src" / "a");
  touch(m_dir / "src" / "sub" / "b");
  fs::create_directories(m_dir / "dst");
  { std::ofstream((m_dir / "dst" / "a").string()) << "mine"; }

  CapturedLog log;
  EXPECT_TRUE(FileSystem::copyDir(m_dir / "src", m_dir / "dst"));
  EXPECT_TRUE(log.contains("Warning: Destination directory (/tmp/folders/dst) already exists."));
  EXPECT_TRUE(log.contains("Warning: File (/tmp/folders/dst/a) already exists, skipping"));
  EXPECT_TRUE(fs::exists(m_dir / "dst" / "sub" / "b"));
  std::ifstream kept((m_dir / "dst" / "a").string());
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");

  CapturedLog bad;
  EXPECT_FALSE(FileSystem::copyDir(m_dir / "none", m_dir / "x"));
  EXPECT_FALSE(FileSystem::copyDir(m_dir / "src" / "a", m_dir / "x"));
  EXPECT_TRUE(bad.contains("Source directory /tmp/folders/none does not exist or is not a directory."));
  EXPECT_FALSE(fs::exists(m_dir / "x"));
}
