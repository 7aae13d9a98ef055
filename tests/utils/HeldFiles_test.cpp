// A finished file takes a name only from nobody or from a file no running
// process holds; what another running process holds stays at its name.

#include "utils/HeldFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "utils/UniqueFd.h"

namespace {

namespace fs = boost::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file.string(), std::ios::binary) << text; }

TEST(HeldFiles, RenameTakesTheNameOnlyFromNobodyOrAFileNoOneHolds) {
  enum class At { Nothing, File, Link, Held, Folder };
  const struct {
    const char* what;
    At at;
    bool renamed;
    int error;
  } cases[] = {
      {"nothing there", At::Nothing, true, 0},
      {"a leftover no one holds", At::File, true, 0},
      {"a link, which goes itself", At::Link, true, 0},
      {"a file a running process holds", At::Held, false, EWOULDBLOCK},
      {"a folder", At::Folder, false, EEXIST},
  };
  const fs::path folder = fs::temp_directory_path() / fs::unique_path("held-%%%%-%%%%");
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path from = folder / "new.part";
    const fs::path to = folder / "new";
    const fs::path outside = folder / "outside";
    write(from, "mine");
    write(outside, "precious");
    UniqueFd lock;
    switch (c.at) {
      case At::Nothing:
        break;
      case At::File:
        write(to, "left");
        break;
      case At::Link:
        fs::create_symlink(outside, to);
        break;
      case At::Held:
        write(to, "theirs");
        lock.reset(::open(to.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
        break;
      case At::Folder:
        fs::create_directories(to / "inside");
        break;
    }
    EXPECT_EQ(bHeld(to.c_str()), c.at == At::Held) << c.what;
    errno = 0;
    EXPECT_EQ(renameUnlessHeld(from.c_str(), to.c_str()), c.renamed) << c.what;
    if (c.renamed) {
      EXPECT_EQ(textOf(to), "mine") << c.what;
      EXPECT_FALSE(fs::exists(from)) << c.what;
    } else {
      EXPECT_EQ(errno, c.error) << c.what;
      EXPECT_EQ(textOf(from), "mine") << c.what << ": left as it was";
    }
    if (c.at == At::Held) {
      EXPECT_EQ(textOf(to), "theirs");
    }
    EXPECT_EQ(textOf(outside), "precious") << c.what;
  }
  fs::remove_all(folder);
}

}  // namespace
