/*
 * Checks how folders are created, removed, listed and copied, using a private tree with a card
 * folder that a test can insert. Tests build their trees with touch, call FileSystem, then compare
 * the disk and the log. Two kinds of listing are covered: the overloads given a string look at one
 * level and return names, and those given a path descend and return a PathList. Links matter
 * throughout, since removal and recursive listing must not wander through them into other folders.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"
#include "utils/PathList.h"

namespace fs = boost::filesystem;
using path = fs::path;
using Names = std::vector<std::string>;

namespace {

const char* const kCardFolders[] = {"projects", "input",  "output", "teach-plus",
                                    "tmp",      "fonts", "firmware"};

// Creates the missing parents too, so one call builds a whole branch. An existing file is
// truncated and ends up holding the single byte "x".
void touch(const path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p.string()) << "x";
}

// Directory iteration has no defined order, so flat listings are sorted before they are compared.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

class FileSystemFolders : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_dir); }
  // Declared first because the members below are initialised from it, in declaration order.
  const PrivateRoots m_roots;
  const FileSystem& m_files = m_roots.files();
  const path m_card = m_roots.roots().card;
  const path m_dir = m_roots.roots().tempParent / "folders";
};

}  // namespace

TEST_F(FileSystemFolders, CreateMissingDirsMakesTheCardFolders) {
  m_roots.insertCard();
  // Placed before the call to show that a card folder already in use keeps its content.
  touch(m_card / "projects" / "keep.q_p");
  EXPECT_TRUE(m_files.createMissingDirs());
  for (const char* folder : kCardFolders) EXPECT_TRUE(fs::is_directory(m_card / folder));
  EXPECT_TRUE(fs::is_directory(m_roots.roots().vendorFolder / "application" / "config"));
  // The config folder belongs below the device folder "application", not directly in the vendor
  // folder.
  EXPECT_FALSE(fs::exists(m_roots.roots().vendorFolder / "config"));
  EXPECT_TRUE(fs::exists(m_card / "projects" / "keep.q_p"));

  // A second run finds everything in place; it must succeed again and log nothing.
  CapturedLog log;
  EXPECT_TRUE(m_files.createMissingDirs());
  EXPECT_EQ(log.text(), "");
}

TEST_F(FileSystemFolders, CreateMissingDirsWithoutCard) {
  CapturedLog log;
  EXPECT_FALSE(m_files.createMissingDirs());
  EXPECT_EQ(log.text(), "sd card not mounted, some functionalities won't work properly\n");
  // Without a card nothing is made at all: neither the mount folder, which would then look like a
  // card, nor the config folder, although that one is not on the card.
  EXPECT_FALSE(fs::exists(m_card));
  EXPECT_FALSE(fs::exists(m_files.configPath()));
}

TEST_F(FileSystemFolders, CreateDirIfMissing) {
  touch(m_dir / "file");
  CapturedLog log;
  EXPECT_TRUE(FileSystem::createDirIfMissing(m_dir / "a" / "b"));
  EXPECT_TRUE(FileSystem::createDirIfMissing(m_dir / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b"));
  EXPECT_EQ(log.text(), "");
  CapturedLog failure;
  // A regular file of that name is not accepted as an existing folder, and neither can a folder be
  // made below it.
  EXPECT_FALSE(FileSystem::createDirIfMissing(m_dir / "file"));
  EXPECT_FALSE(FileSystem::createDirIfMissing(m_dir / "file" / "sub"));
  EXPECT_TRUE(failure.contains("Error while creating missing directories: "));
}

TEST_F(FileSystemFolders, RemoveDirectory) {
  touch(m_dir / "tree" / "a" / "b" / "f");
  CapturedLog log;
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "tree"));
  EXPECT_FALSE(fs::exists(m_dir / "tree"));
  // Removing a folder that is already gone counts as success, unlike removeFile, which returns
  // false for a missing file.
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "tree"));
  EXPECT_TRUE(log.contains("Removing directory :: " + (m_dir / "tree").string()));
}

// Links at and below the folder go themselves; what they name stays, also a
// folder named through a link in the removed one.
TEST_F(FileSystemFolders, RemoveDirectoryNeverFollowsALink) {
  touch(m_dir / "kept" / "sub" / "f");
  touch(m_dir / "tree" / "a" / "f");
  fs::create_directory_symlink(m_dir / "kept", m_dir / "tree" / "folder");
  fs::create_symlink(m_dir / "kept" / "sub" / "f", m_dir / "tree" / "a" / "file");
  fs::create_directory_symlink(m_dir / "kept", m_dir / "link");
  // Both removals reach "kept" through links, "link" by its own name and "tree" by the links
  // inside it. Following any of them would delete the file checked after the loop.
  for (const char* removed : {"link", "tree"}) {
    EXPECT_TRUE(FileSystem::removeDirectory(m_dir / removed)) << removed;
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / removed))) << removed;
  }
  EXPECT_TRUE(fs::is_regular_file(m_dir / "kept" / "sub" / "f"));
  // The trailing "." names the folder itself. No link is involved here, so the real folder goes
  // with its content.
  EXPECT_TRUE(FileSystem::removeDirectory(m_dir / "kept" / "sub" / "."));
  EXPECT_FALSE(fs::exists(m_dir / "kept" / "sub"));
}

TEST_F(FileSystemFolders, FlatListings) {
  for (const char* name : {"a.q_p", "a.q_p.bak", "x.q_p.tmp", "x.q_p.new", "b.q_p", "notes.txt"}) {
    touch(m_dir / name);
  }
  // A folder whose name carries the extension is listed like a file, but its content is not:
  // "deep.q_p" is missing from both results.
  fs::create_directories(m_dir / "sub.q_p");
  touch(m_dir / "sub.q_p" / "deep.q_p");

  EXPECT_EQ(sorted(FileSystem::listFiles(m_dir.string())),
            (Names{"a.q_p", "a.q_p.bak", "b.q_p", "notes.txt", "sub.q_p", "x.q_p.new", "x.q_p.tmp"}));
  // Only names that end with the extension: the leftovers of writes are no projects.
  EXPECT_EQ(sorted(FileSystem::listFilesByExtension(m_dir.string(), ".q_p")),
            (Names{"a.q_p", "b.q_p", "sub.q_p"}));
  EXPECT_TRUE(FileSystem::listFiles((m_dir / "missing").string()).empty());
  EXPECT_TRUE(FileSystem::listFilesByExtension((m_dir / "missing").string(), ".q_p").empty());
}

TEST_F(FileSystemFolders, RecursiveListingSkipsFoldersAndLinksToThem) {
  touch(m_dir / "top.q_p");
  touch(m_dir / "one" / "two" / "deep.q_p");
  touch(m_dir / "other" / "top.q_p");
  touch(m_dir / "other" / "top.q_p.tmp");
  fs::create_directories(m_dir / "emptyFolder");
  fs::create_symlink(m_dir / "one", m_dir / "linkToFolder");
  fs::create_symlink(m_dir / "top.q_p", m_dir / "linkToFile");

  // The result is compared without sorting, as a PathList iterates in path order. "linkToFile" is
  // listed because it leads to a file. "linkToFolder" is neither listed nor entered, otherwise
  // "deep.q_p" would turn up a second time, and "emptyFolder" leaves no trace.
  const PathList all = FileSystem::listFiles(m_dir);
  const std::vector<path> want = {m_dir / "linkToFile", m_dir / "one" / "two" / "deep.q_p",
                                  m_dir / "other" / "top.q_p", m_dir / "other" / "top.q_p.tmp",
                                  m_dir / "top.q_p"};
  EXPECT_EQ(std::vector<path>(all.begin(), all.end()), want);

  // This overload gives bare file names without their folders, and equal names fall together:
  // "top.q_p" exists at the top and in "other" but is returned once. "linkToFile" drops out
  // because the link's own name has no such extension.
  const PathList names = FileSystem::listFilesByExtension(m_dir, ".q_p");
  EXPECT_EQ(std::vector<path>(names.begin(), names.end()),
            (std::vector<path>{"deep.q_p", "top.q_p"}));
}

TEST_F(FileSystemFolders, RecursiveListingOfANonFolderGivesItself) {
  touch(m_dir / "file");
  // A missing path is returned just like a file, so an entry in the list does not prove that
  // something exists there.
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
  // Files that are skipped do not make the copy fail: it returns true, keeps "mine" in place of
  // the source's "x", and still goes down into "sub".
  EXPECT_TRUE(FileSystem::copyDir(m_dir / "src", m_dir / "dst"));
  EXPECT_TRUE(log.contains("Warning: Destination directory (" + (m_dir / "dst").string() +
                           ") already exists."));
  EXPECT_TRUE(log.contains("Warning: File (" + (m_dir / "dst" / "a").string() +
                           ") already exists, skipping"));
  EXPECT_TRUE(fs::exists(m_dir / "dst" / "sub" / "b"));
  std::ifstream kept((m_dir / "dst" / "a").string());
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");

  CapturedLog bad;
  EXPECT_FALSE(FileSystem::copyDir(m_dir / "none", m_dir / "x"));
  // The source is a regular file here, which is refused like a missing one. In both cases the
  // destination must not be created, as the last check shows.
  EXPECT_FALSE(FileSystem::copyDir(m_dir / "src" / "a", m_dir / "x"));
  EXPECT_TRUE(bad.contains("Source directory " + (m_dir / "none").string() +
                           " does not exist or is not a directory."));
  EXPECT_FALSE(fs::exists(m_dir / "x"));
}
