/*
 * Exercises writing, reading, moving and removing single files in a private temporary tree,
 * checking the returned result, the log text and what is left on disk. The write tests look for a
 * neighbour named like the target plus ".new", which has to be gone once a write has succeeded.
 * The fixture makes the working folder before each test, and contentOf reads results back through
 * the same FileSystem class. One test forks a writer and kills it, so there the parent must reap
 * the child before it looks at the target.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;
using path = fs::path;
using Bytes = std::vector<uint8_t>;

namespace {

// Expectations here are non-fatal: an unreadable file is reported with its path and the test goes
// on with whatever the buffer holds.
Bytes contentOf(const path& p) {
  Bytes bytes;
  EXPECT_TRUE(FileSystem::readFile(p, bytes)) << p;
  return bytes;
}

class FileSystemFiles : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_dir); }
  // Must stay declared before m_dir, because members are built in declaration order and m_dir
  // takes its path from here.
  const PrivateRoots m_roots;
  const path m_dir = m_roots.roots().tempParent / "files";
};

}  // namespace

TEST_F(FileSystemFiles, WriteReplacesTheTargetAndLeavesNoTemporary) {
  const path target = m_dir / "t.bin";
  CapturedLog log;
  EXPECT_TRUE(FileSystem::writeFile(target, std::string("old")));
  EXPECT_TRUE(FileSystem::writeFile(target, Bytes{'n', 'e', 'w', 0, 1}));
  // The count comes to 5 because the zero byte and the 1 after it belong to the content; a length
  // taken up to a terminator would give 3.
  EXPECT_TRUE(log.contains("~~Wrote file:( " + (m_dir / "t.bin").string() + " ) with ( 5 ) bytes"));
  EXPECT_EQ(contentOf(target), (Bytes{'n', 'e', 'w', 0, 1}));
  EXPECT_FALSE(fs::exists(target.string() + ".new"));
}

TEST_F(FileSystemFiles, WriteOfNothingGivesAnEmptyFile) {
  const path target = m_dir / "empty";
  EXPECT_TRUE(FileSystem::writeFile(target, Bytes{}));
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_TRUE(contentOf(target).empty());
}

TEST_F(FileSystemFiles, WriteCreatesMissingFolders) {
  const path target = m_dir / "a" / "b" / "c.txt";
  EXPECT_TRUE(FileSystem::writeFile(target, std::string("x")));
  EXPECT_EQ(contentOf(target), Bytes{'x'});
}

TEST_F(FileSystemFiles, WriteBelowAFileFails) {
  { std::ofstream(m_dir / "blocker") << "file"; }
  CapturedLog log;
  // "blocker" is a regular file, so it cannot serve as a parent folder. The failure therefore
  // shows in the step that creates directories, before there is anything to write.
  EXPECT_FALSE(FileSystem::writeFile(m_dir / "blocker" / "x", std::string("x")));
  EXPECT_TRUE(log.contains("Error while creating missing directories:"));
}

TEST_F(FileSystemFiles, PlainWriteReportsAFailedFlush) {
  // /dev/full takes the bytes into the stream buffer and refuses them on flush.
  std::string error;
  EXPECT_FALSE(jutils::filesystem::detail::writeFile("/dev/full", "abc", 3, &error));
  EXPECT_NE(error.find("fwrite Error: "), std::string::npos) << error;
  // Unlike FileSystem::writeFile, the plain write does not create missing parent folders. The null
  // error pointer is accepted in the failing call as well as in the succeeding one below.
  EXPECT_FALSE(jutils::filesystem::detail::writeFile(m_dir / "no" / "folder", "abc", 3, nullptr));
  EXPECT_TRUE(jutils::filesystem::detail::writeFile(m_dir / "plain", "abc", 3, nullptr));
  EXPECT_EQ(contentOf(m_dir / "plain"), (Bytes{'a', 'b', 'c'}));
}

TEST_F(FileSystemFiles, ReadFailures) {
  struct Row {
    path p;
  } rows[] = {{m_dir / "missing"}, {m_dir}};  // nothing there, and a folder
  for (const Row& row : rows) {
    // The buffer starts filled so that finding it empty afterwards proves the failed read cleared
    // it, not that it was left alone.
    Bytes bytes{1, 2, 3};
    CapturedLog log;
    EXPECT_FALSE(FileSystem::readFile(row.p, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(log.contains("~~Error while reading file:( " + row.p.string() + " )"));
  }
}

TEST_F(FileSystemFiles, AReadInAnOpenFolderIsAReadOfTheFileThere) {
  fs::create_directories(m_dir / "a");
  ASSERT_TRUE(FileSystem::writeFile(m_dir / "a" / "b", Bytes{7, 0, 9}));
  // O_DIRECTORY makes the open fail on anything but a folder. The reads below name their files
  // relative to this descriptor, which has to stay open until the last of them.
  const UniqueFd folder(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.isValid());
  Bytes bytes;
  ASSERT_TRUE(FileSystem::readFileIn(folder.get(), "a/b", bytes));
  EXPECT_EQ(bytes, (Bytes{7, 0, 9}));
  for (const char* relative : {"a/missing", "a"}) {  // nothing there, and a folder
    // Filled again for each round, as the previous one leaves the buffer empty and would hide a
    // missing clear.
    bytes = {1};
    EXPECT_FALSE(FileSystem::readFileIn(folder.get(), relative, bytes)) << relative;
    EXPECT_TRUE(bytes.empty()) << relative;
  }
}

TEST_F(FileSystemFiles, MoveReplacesTheTarget) {
  const path source = m_dir / "src", target = m_dir / "dst";
  FileSystem::writeFile(source, std::string("new"));
  FileSystem::writeFile(target, std::string("old"));
  CapturedLog log;
  // The destination is the first argument and the source the second; swapping them would put "old"
  // where "new" is expected.
  EXPECT_TRUE(FileSystem::moveFile(target, source));
  EXPECT_TRUE(log.contains("~~Move file from (" + (m_dir / "src").string() + ") to (" +
                           (m_dir / "dst").string() + ")"));
  EXPECT_EQ(contentOf(target), (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(fs::exists(source));
  // The source is missing, so the move fails, and the target must still hold the content of the
  // earlier move.
  EXPECT_FALSE(FileSystem::moveFile(target, m_dir / "gone"));
  EXPECT_EQ(contentOf(target), (Bytes{'n', 'e', 'w'}));
}

TEST_F(FileSystemFiles, RemoveFileTellsWhetherAFileWentAway) {
  FileSystem::writeFile(m_dir / "f", std::string("x"));
  CapturedLog log;
  EXPECT_TRUE(FileSystem::removeFile(m_dir / "f"));
  EXPECT_FALSE(FileSystem::removeFile(m_dir / "f"));
  fs::create_directories(m_dir / "full" / "x");
  // A folder with something in it is refused and counts as no removal, the same answer as for the
  // file that is already gone.
  EXPECT_FALSE(FileSystem::removeFile(m_dir / "full"));
  EXPECT_TRUE(log.contains("Removing file :: " + (m_dir / "f").string()));
}

// A writer killed at any moment leaves the target whole: old or new.
TEST_F(FileSystemFiles, WriterKilledDuringWriteLeavesOldOrNewContent) {
  const path target = m_dir / "crash.bin";
  const size_t size = 2 * 1024 * 1024;
  std::mt19937 random(12345);
  int killedEarly = 0, sawOld = 0, sawNew = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 60 && std::chrono::steady_clock::now() < deadline; ++round) {
    // Each round has fill bytes of its own: round 0 uses 0 and 1, round 59 uses 118 and 119, so no
    // value wraps past 255 or repeats. Content left from an earlier round can then not pass for
    // this one. The 7 extra bytes also make old and new differ in length.
    const Bytes oldContent(size, static_cast<uint8_t>(2 * round));
    const Bytes newContent(size + 7, static_cast<uint8_t>(2 * round + 1));
    // This write may find a temporary left behind by the child killed in the previous round, and
    // has to succeed all the same.
    ASSERT_TRUE(FileSystem::writeFile(target, oldContent));

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips exit handlers and the flushing of stdio buffers
    // copied from the parent. Returning instead would let a second process run the rest of the
    // tests.
    if (child == 0) {
      // Changes the child's copy of the flag alone, since memory is separate after the fork; the
      // parent's logging stays as it was.
      g_DebugMsgOn = 0;
      FileSystem::writeFile(target, newContent);
      ::_exit(0);
    }
    // The child's write takes about a millisecond: most kills land inside it.
    ::usleep(std::uniform_int_distribution<int>(0, 1500)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting comes before the read so that no writer is still running. Until this call the
    // child's process id stays reserved, so the kill above cannot hit another process even when
    // the child has already finished.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that reached _exit before the signal counts as a normal exit, not as killed early.
    if (WIFSIGNALED(status)) ++killedEarly;

    Bytes now;
    ASSERT_TRUE(FileSystem::readFile(target, now));
    if (now == oldContent) {
      ++sawOld;
    } else if (now == newContent) {
      ++sawNew;
    } else {
      // Neither content matched completely, for example a truncated file or a mix of both fill
      // bytes.
      FAIL() << "torn content in round " << round << ", size " << now.size();
    }
  }
  RecordProperty("killedEarly", killedEarly);
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
  // These two guard the test itself: without a killed child or a surviving old file, the rounds
  // would have shown nothing about interruption. New content is recorded but not demanded, because
  // the timing may not produce it.
  EXPECT_GT(killedEarly, 0);
  EXPECT_GT(sawOld, 0);
}

// A link planted at the temporary name must not carry the content elsewhere.
TEST_F(FileSystemFiles, APlantedTemporaryLinkIsRemovedNotFollowed) {
  const path outside = m_dir / "outside", target = m_dir / "flash.xml";
  { std::ofstream(outside.string()) << "outside"; }
  fs::create_symlink(outside, target.string() + ".new");
  EXPECT_TRUE(FileSystem::writeFile(target, std::string("secret"), FileSystem::Access::Private));
  EXPECT_EQ(contentOf(outside), (Bytes{'o', 'u', 't', 's', 'i', 'd', 'e'}));
  // symlink_status looks at the entry itself; plain status would follow a link and report the file
  // behind it as regular.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + ".new")));
  EXPECT_EQ(contentOf(target), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
}

TEST_F(FileSystemFiles, PrivateFilesAreForTheOwnerAloneSharedOnesKeepTheUmask) {
  // The mask is fixed so that the shared mode is predictable: with 022 it comes out as 0644, while
  // the private one is 0600. The old mask is put back at the end because it belongs to the whole
  // process.
  const mode_t oldMask = ::umask(022);
  struct Row {
    FileSystem::Access access;
    fs::perms expected;
  } rows[] = {{FileSystem::Access::Private, fs::owner_read | fs::owner_write},
              {FileSystem::Access::Shared,
               fs::owner_read | fs::owner_write | fs::group_read | fs::others_read}};
  for (const Row& row : rows) {
    // Both rows use the same target, so the shared write replaces a file of mode 0600 and must
    // still end up as 0644: the mode of the replaced file is not carried over.
    const path target = m_dir / "mode";
    // A stale temporary of another mode is made afresh, not reused.
    { std::ofstream((target.string() + ".new")) << "stale"; }
    fs::permissions(target.string() + ".new", fs::all_all);
    ASSERT_TRUE(FileSystem::writeFile(target, std::string("x"), row.access));
    EXPECT_EQ(fs::status(target).permissions(), row.expected);
  }
  ::umask(oldMask);
}

TEST_F(FileSystemFiles, OnlyARegularFileIsReadAsSettings) {
  { std::ofstream((m_dir / "plain").string()) << "abc"; }
  fs::create_symlink(m_dir / "plain", m_dir / "link");
  ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(m_dir / "folder");
  using R = FileSystem::ReadResult;
  struct Row {
    path p;
    // The limit is inclusive: "plain" has 3 bytes, which are read with a limit of 3 and refused as
    // too large with 2.
    std::size_t limit;
    R expected;
  } rows[] = {
      {m_dir / "plain", 3, R::Read},       {m_dir / "plain", 2, R::TooLarge},
      {m_dir / "missing", 9, R::Missing},  {m_dir / "link", 9, R::NotRegular},
      {m_dir / "fifo", 9, R::NotRegular},  {m_dir / "folder", 9, R::NotRegular},
      {"/dev/null", 9, R::NotRegular},
  };
  for (const Row& row : rows) {
    Bytes bytes{1};
    EXPECT_EQ(FileSystem::readRegularFile(row.p, bytes, row.limit), row.expected) << row.p;
    // The buffer is emptied for every outcome other than Read, including a file that is merely too
    // large, so no partial content reaches the caller.
    EXPECT_EQ(bytes.empty(), row.expected != R::Read) << row.p;
  }
  // The general reader follows the link but does not wait on the FIFO.
  Bytes bytes;
  EXPECT_TRUE(FileSystem::readFile(m_dir / "link", bytes));
  EXPECT_FALSE(FileSystem::readFile(m_dir / "fifo", bytes));
  EXPECT_TRUE(FileSystem::entryExists(m_dir / "link"));
  // With its target gone the link dangles. entryExists looks at the entry itself and still finds
  // it, while exists follows the link and finds nothing.
  fs::remove(m_dir / "plain");
  EXPECT_TRUE(FileSystem::entryExists(m_dir / "link"));  // dangling, still there
  EXPECT_FALSE(FileSystem::exists(m_dir / "link"));
}
