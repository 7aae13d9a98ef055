#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/TempFiles.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;
using path = fs::path;
using Bytes = std::vector<uint8_t>;

namespace {

// The system temporary folder (TMPDIR) is the private roots' own.
class TempFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("TMPDIR");
    m_hadTmpdir = before != nullptr;
    if (m_hadTmpdir) m_tmpdirBefore = before;
    ::setenv("TMPDIR", m_tmp.c_str(), 1);
  }
  void TearDown() override {
    if (m_hadTmpdir) {
      ::setenv("TMPDIR", m_tmpdirBefore.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  const PrivateRoots m_roots;
  const path m_tmp = m_roots.roots().tempParent;
  bool m_hadTmpdir = false;
  std::string m_tmpdirBefore;
};

}  // namespace

TEST_F(TempFilesTest, EachInstanceOwnsAFolderOfItsOwn) {
  path first, second;
  CapturedLog log;
  {
    TempFiles a;
    TempFiles b;
    first = a.tempFolderPath();
    second = b.tempFolderPath();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(first.filename().string().size(), 19u);  // four groups of four, three hyphens
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(second));
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(log.contains("~~temp folder created~~ " + first.string() + " ~~exists: 1"));
  EXPECT_TRUE(log.contains("~~temp folder deleted~~ " + first.string() + " ~~exists: 0"));
  EXPECT_TRUE(log.contains("~~temp folder deleted~~ " + second.string() + " ~~exists: 0"));
  // Removed once, at the end: a fresh folder had nothing to remove first.
  std::size_t removals = 0;
  for (const std::string& line : log.lines()) {
    removals += line.find("Removing directory :: " + first.string()) != std::string::npos;
  }
  EXPECT_EQ(removals, 1u);
}

TEST_F(TempFilesTest, AGivenFolderIsEmptiedFirst) {
  fs::create_directories(m_tmp / "given" / "old");
  TempFiles files(m_tmp / "given");
  EXPECT_FALSE(fs::exists(m_tmp / "given" / "old"));
  EXPECT_TRUE(fs::is_directory(m_tmp / "given"));
}

TEST_F(TempFilesTest, FilesAreWrittenReadListedAndRemoved) {
  TempFiles files;
  EXPECT_TRUE(files.setFile("sub/x.bin", Bytes{1, 2, 3}));
  EXPECT_TRUE(files.setFile("top", Bytes{}));
  EXPECT_TRUE(fs::is_directory(files.tempFolderPath() / "sub"));
  const PathList listed = files.listFiles();
  EXPECT_EQ(std::vector<path>(listed.begin(), listed.end()), (std::vector<path>{"sub/x.bin", "top"}));

  Bytes bytes;
  EXPECT_TRUE(files.getFile("sub/x.bin", bytes));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
  CapturedLog log;
  EXPECT_FALSE(files.getFile("missing", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(log.contains("~~Error while reading file:( " + (files.tempFolderPath() / "missing").string()));

  EXPECT_TRUE(files.removeFile("top"));
  EXPECT_FALSE(files.removeFile("top"));
  EXPECT_TRUE(files.removeDirectory("sub"));
  EXPECT_EQ(files.listFiles().size(), 0u);
}

TEST_F(TempFilesTest, PathsCannotLeaveTheFolder) {
  fs::create_directories(m_tmp / "outside");
  TempFiles temp(m_tmp / "outside" / "temp");
  TempFiles* files = &temp;
  const Bytes bytes{9};
  const std::string refused[] = {"../escape", "a/../../escape", (m_tmp / "outside" / "escape").string(),
                                 "..",        "",               ".",
                                 "./"};
  for (const std::string& name : refused) {
    CapturedLog log;
    EXPECT_FALSE(files->setFile(name, bytes)) << name;
    Bytes got;
    EXPECT_FALSE(files->getFile(name, got)) << name;
    EXPECT_FALSE(files->removeFile(name)) << name;
    EXPECT_FALSE(files->removeDirectory(name)) << name;
    EXPECT_TRUE(log.contains("~~Refused path outside the temp folder")) << name;
  }
  EXPECT_FALSE(fs::exists(m_tmp / "outside" / "escape"));
  EXPECT_TRUE(fs::is_directory(files->tempFolderPath()));
  // Dots inside names are fine.
  EXPECT_TRUE(files->setFile("a/./b..c", bytes));
  EXPECT_TRUE(fs::exists(m_tmp / "outside" / "temp" / "a" / "b..c"));
}

TEST_F(TempFilesTest, ListingOfARemovedFolderIsEmpty) {
  TempFiles files;
  fs::remove_all(files.tempFolderPath());
  EXPECT_EQ(files.listFiles().size(), 0u);
}

TEST_F(TempFilesTest, NoSystemTemporaryFolderRaises) {
  ::setenv("TMPDIR", (m_tmp / "not-there").c_str(), 1);
  EXPECT_THROW(TempFiles files, fs::filesystem_error);
  EXPECT_FALSE(fs::exists(m_tmp / "not-there"));
}

// A file or folder of the temporary folder swapped for a link (by someone
// else): nothing outside is read or removed through it.
TEST_F(TempFilesTest, NothingIsReadOrRemovedThroughALink) {
  const path elsewhere = m_tmp / "elsewhere";
  fs::create_directories(elsewhere / "sub");
  std::ofstream((elsewhere / "sub" / "x").string()) << "secret";
  std::ofstream((elsewhere / "y").string()) << "secret";
  TempFiles files;
  const path folder = files.tempFolderPath();
  fs::create_directory_symlink(elsewhere, folder / "linked");
  fs::create_symlink(elsewhere / "y", folder / "y");
  Bytes bytes;
  for (const char* name : {"linked/y", "linked/sub/x", "y"}) {
    EXPECT_FALSE(files.getFile(name, bytes)) << name;
    EXPECT_TRUE(bytes.empty()) << name;
  }
  EXPECT_FALSE(files.removeFile("linked/y"));
  EXPECT_FALSE(files.removeDirectory("linked/sub"));
  EXPECT_TRUE(files.removeFile("y"));  // the link itself
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "y"));
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "sub" / "x"));
  EXPECT_TRUE(files.removeDirectory("linked"));  // the link itself
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "sub" / "x"));
}

// Writes go below the folder only: a linked sub-folder is refused, missing
// ones are made.
TEST_F(TempFilesTest, NothingIsWrittenThroughALink) {
  const path elsewhere = m_tmp / "elsewhere";
  fs::create_directories(elsewhere);
  TempFiles files;
  fs::create_directory_symlink(elsewhere, files.tempFolderPath() / "linked");
  EXPECT_FALSE(files.setFile("linked/z", {1}));
  EXPECT_FALSE(files.setFile("linked/sub/z", {1}));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  ASSERT_TRUE(files.setFile("new/sub/z", {1, 2}));
  Bytes bytes;
  EXPECT_TRUE(files.getFile("new/sub/z", bytes));
  EXPECT_EQ(bytes, (Bytes{1, 2}));
  ASSERT_TRUE(files.setFile("new/sub/z", {3}));  // replaced whole
  EXPECT_TRUE(files.getFile("new/sub/z", bytes));
  EXPECT_EQ(bytes, Bytes{3});
  EXPECT_FALSE(fs::exists(files.tempFolderPath() / "new" / "sub" / "z.new"));
}

// The folder itself put aside for a link: every use fails and the link's
// target stays as it was, whether the folder is opened by its path or from
// the folder that holds it.
TEST_F(TempFilesTest, AFolderSwappedForALinkIsNeverUsed) {
  const path elsewhere = m_tmp / "elsewhere";
  fs::create_directories(elsewhere / "sub");
  std::ofstream((elsewhere / "sub" / "x").string()) << "secret";
  std::ofstream((elsewhere / "y").string()) << "secret";
  const path holder = m_tmp / "holder";
  fs::create_directories(holder);
  const UniqueFd within(::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(within.isValid());
  for (const bool opened : {false, true}) {
    std::unique_ptr<TempFiles> files =
        opened ? std::make_unique<TempFiles>(within.get(), holder / "work") : std::make_unique<TempFiles>();
    const path folder = files->tempFolderPath();
    ASSERT_TRUE(files->setFile("sub/x", {1}));
    fs::remove_all(folder);
    fs::create_directory_symlink(elsewhere, folder);
    Bytes bytes;
    EXPECT_FALSE(files->getFile("y", bytes)) << opened;
    EXPECT_FALSE(files->getFile("sub/x", bytes)) << opened;
    EXPECT_FALSE(files->setFile("y", {1})) << opened;
    EXPECT_FALSE(files->setFile("sub/x", {1})) << opened;
    EXPECT_FALSE(files->setFile("made/z", {1})) << opened;
    EXPECT_FALSE(files->removeFile("y")) << opened;
    EXPECT_FALSE(files->removeDirectory("sub")) << opened;
    EXPECT_FALSE(files->openFolder().isValid()) << opened;
    files.reset();  // removes the link, never what it names
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << opened;
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2) << opened;
    std::string text;
    std::ifstream((elsewhere / "y").string()) >> text;
    EXPECT_EQ(text, "secret");
    std::ifstream((elsewhere / "sub" / "x").string()) >> text;
    EXPECT_EQ(text, "secret");
  }
}
