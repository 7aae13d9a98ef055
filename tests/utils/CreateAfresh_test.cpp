// A file made afresh replaces only what its clearing takes away, and never
// writes through a link.

#include "utils/CreateAfresh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace {

namespace fs = boost::filesystem;

// A file that cannot be opened reads as an empty string.
std::string textOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next step.
void write(const fs::path& file, const std::string& text) {
  std::ofstream(file.string(), std::ios::binary) << text;
}

// A clearing that fails; its errno is expected to reach the caller of createAfresh.
bool refuse(int, const char*) {
  errno = EWOULDBLOCK;
  return false;
}

// Reports success but removes nothing, so the creation itself has to notice the old file and fail
// with EEXIST.
bool leave(int, const char*) { return true; }

TEST(CreateAfresh, MakesANewFileOnlyWhereTheClearingTookTheOldAway) {
  enum class At { Nothing, File, Link, Folder };
  const struct {
    const char* what;
    At at;
    ClearEntry clear;
    int error;  // 0: made
  } cases[] = {
      {"nothing there", At::Nothing, unlinkEntry, 0},
      {"a stale file", At::File, unlinkEntry, 0},
      {"a link, which goes itself", At::Link, unlinkEntry, 0},
      {"a folder, which unlink refuses", At::Folder, unlinkEntry, EISDIR},
      {"a clearing that refuses", At::File, refuse, EWOULDBLOCK},
      {"a clearing that leaves it", At::File, leave, EEXIST},
  };
  // The mask belongs to the whole process; a fixed one makes the expected mode independent of the
  // user's settings.
  const mode_t oldMask = ::umask(022);
  const fs::path folder = fs::temp_directory_path() / fs::unique_path("afresh-%%%%-%%%%");
  for (const auto& c : cases) {
    // Each case starts from an empty folder, so nothing is left over from the one before.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "file";
    const fs::path outside = folder / "outside";
    write(outside, "precious");
    switch (c.at) {
      case At::Nothing:
        break;
      case At::File:
        write(file, "stale");
        break;
      case At::Link:
        fs::create_symlink(outside, file);
        break;
      case At::Folder:
        fs::create_directories(file);
        break;
    }
    // Through a descriptor, so that a name taken from the working folder shows.
    const UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Clears what the setup left, so a failure that sets no errno shows as 0 and fails the case.
    errno = 0;
    const UniqueFd fd = createAfresh(at.get(), "file", 0666, c.clear);
    EXPECT_EQ(fd.isValid() ? 0 : errno, c.error) << c.what;
    if (fd.isValid()) {
      ASSERT_EQ(::write(fd.get(), "new", 3), 3) << c.what;
      EXPECT_EQ(textOf(file), "new") << c.what;
      // symlink_status does not follow links, so a link still standing at this name would fail
      // here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
      struct stat made;
      ASSERT_EQ(::fstat(fd.get(), &made), 0);
      // 0666 without the mask's 022 leaves 0644.
      EXPECT_EQ(made.st_mode & 07777, 0644u) << c.what;
      EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_WRONLY) << c.what;
      EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0) << c.what;
    } else if (c.at == At::File) {
      // A clearing that did not remove the file must not cost its content either.
      EXPECT_EQ(textOf(file), "stale") << c.what;
    }
    // Had the creation followed the link, this would read "new".
    EXPECT_EQ(textOf(outside), "precious") << c.what;
  }
  ::umask(oldMask);
  fs::remove_all(folder);
}

}  // namespace
