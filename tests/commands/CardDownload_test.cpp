// A download takes the card file's place only once accepted; refused, it goes
// and leaves the card's file as it was. The start's sweep removes what a killed
// run left and passes over what a running process holds.

#include "commands/CardDownload.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "utils/HeldFiles.h"
#include "utils/UniqueFd.h"

namespace {

namespace fs = boost::filesystem;

// What another process's lock on the file looks like from here: flock goes
// with the open file, so a second open of this process's meets it too.
UniqueFd lockOf(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
  return fd;
}

bool bLocked(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

std::string textOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file.string(), std::ios::binary) << text;
}

class CardDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / fs::unique_path("download-%%%%-%%%%");
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // The names in the folder, in order.
  std::string listing() const {
    std::string names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) names += it->path().filename().string() + ";";
    return names;
  }
  fs::path folder;
};

TEST_F(CardDownloadTest, ReplacesTheCardFileOnlyWhenAccepted) {
  const struct {
    const char* what;
    bool cardHasFile;
    bool downloaded;
    bool accepted;
    const char* after;    // the card file's text, "-" for none
    const char* listing;  // what the folder holds afterwards
  } cases[] = {
      {"accepted over the card's file", true, true, true, "new", "good.q_p;"},
      {"accepted, no file before", false, true, true, "new", "good.q_p;"},
      {"refused", true, true, false, "old", "good.q_p;"},
      {"refused, no file before", false, true, false, "-", ""},
      {"nothing came", true, false, false, "old", "good.q_p;"},
      {"nothing came, yet accepted", true, false, true, "old", "good.q_p;"},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path card = folder / "good.q_p";
    if (c.cardHasFile) write(card, "old");
    bool accepted = false;
    {
      CardDownload download(folder, "good.q_p");
      EXPECT_EQ(download.target(), card) << c.what;
      EXPECT_EQ(download.path().parent_path(), folder) << c.what;
      EXPECT_NE(download.path().filename().string().find("good.q_p"), std::string::npos) << c.what;
      EXPECT_NE(download.path().extension(), ".q_p") << "no listing takes it for a project";
      if (c.downloaded) write(download.path(), "new");
      if (c.cardHasFile) {
        EXPECT_EQ(textOf(card), "old") << c.what << ": untouched while it waits";
      }
      if (c.accepted) accepted = download.accept();
    }
    EXPECT_EQ(accepted, c.accepted && c.downloaded) << c.what;
    EXPECT_EQ(fs::exists(card) ? textOf(card) : std::string("-"), c.after) << c.what;
    EXPECT_EQ(listing(), c.listing) << c.what;
  }
}

TEST_F(CardDownloadTest, TheStartsSweepRemovesOnlyWhatNoRunningProcessHolds) {
  EnvRoots roots;
  roots.card = folder / "card";
  roots.deviceFolder = folder / "device";
  const FileSystem files(roots);
  const fs::path projects = files.projectsPath();
  fs::create_directories(projects);
  fs::create_directories(roots.deviceFolder);
  write(folder / "locked", "precious");
  write(folder / "free", "precious");
  const UniqueFd targetLock = lockOf(folder / "locked");
  ASSERT_TRUE(targetLock.isValid());

  write(projects / ".left.q_p.download", "left");
  write(roots.deviceFolder / ".fw.tgz.download.part", "left");
  write(projects / ".other.q_p.download.part", "landing");
  const UniqueFd otherLock = lockOf(projects / ".other.q_p.download.part");
  ASSERT_TRUE(otherLock.isValid());
  fs::create_symlink(folder / "locked", projects / ".tolocked.q_p.download");
  fs::create_symlink(folder / "free", projects / ".tofree.q_p.download.part");
  // One of this process's, held as a download holds it.
  CardDownload mine(projects, "mine.q_p");
  UniqueFd made = createHeld(mine.path().c_str(), 0644);
  ASSERT_TRUE(made.isValid());
  mine.hold(std::move(made));

  CardDownload::removeLeftovers(files);
  const struct {
    fs::path file;
    bool kept;
  } cases[] = {
      {projects / ".left.q_p.download", false},
      {roots.deviceFolder / ".fw.tgz.download.part", false},
      {projects / ".other.q_p.download.part", true},
      {mine.path(), true},
      // Links go themselves, whatever their target's lock; the targets stay.
      {projects / ".tolocked.q_p.download", false},
      {projects / ".tofree.q_p.download.part", false},
      {folder / "locked", true},
      {folder / "free", true},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::symlink_status(c.file).type() != fs::file_not_found, c.kept) << c.file;
  EXPECT_EQ(textOf(folder / "locked"), "precious");
  EXPECT_EQ(textOf(folder / "free"), "precious");
  EXPECT_TRUE(bLocked(folder / "locked")) << "the target's lock is its holder's still";
  EXPECT_FALSE(bLocked(folder / "free")) << "no lock is left behind on a target";
}

// A download made afresh takes the place of what a killed run left, never of
// what a running process holds; and it removes only its own when refused.
TEST_F(CardDownloadTest, ADownloadLeavesAnotherProcesssDownloadAtItsNameAlone) {
  const fs::path file = folder / ".p.q_p.download";
  write(file, "left");
  {
    UniqueFd made = createHeld(file.c_str(), 0644);
    ASSERT_TRUE(made.isValid()) << "a leftover no one holds gives way";
    EXPECT_EQ(textOf(file), "");
    EXPECT_TRUE(bLocked(file));
    EXPECT_FALSE(createHeld(file.c_str(), 0644).isValid()) << "held by another";
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Refused before anything of its own was held: the other's stays.
    { CardDownload refused(folder, "p.q_p"); }
    EXPECT_TRUE(fs::exists(file));
    CardDownload own(folder, "p.q_p");
    own.hold(std::move(made));
  }
  EXPECT_FALSE(fs::exists(file)) << "refused, its own goes";
}

// The card's file is not replaced while another running process holds it (a
// save or a load that has just put it there): the download is refused and goes.
TEST_F(CardDownloadTest, AcceptLeavesACardFileAnotherProcessHolds) {
  const fs::path card = folder / "good.q_p";
  write(card, "theirs");
  const UniqueFd theirs = lockOf(card);
  ASSERT_TRUE(theirs.isValid());
  {
    CardDownload download(folder, "good.q_p");
    write(download.path(), "new");
    EXPECT_FALSE(download.accept());
  }
  EXPECT_EQ(textOf(card), "theirs");
  EXPECT_EQ(listing(), "good.q_p;");
}

}  // namespace
