// Archives on a file system that fills up need a small one of their own: the
// tests here keep the user and mount namespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "platform/archive/Archiver.h"
#include "tests/platform/archive/ArchiveFolder.h"
#include "tests/utils/FakeRoots.h"

namespace {

namespace fs = boost::filesystem;

class ArchiverFullDisk : public ArchiverFiles {
 protected:
  void SetUp() override {
    OMBREL_REQUIRE_FAKE_ROOTS();
    ArchiverFiles::SetUp();
  }
};

TEST_F(ArchiverFullDisk, AnExtractionThatRunsOutOfSpaceFailsAtTheMemberThatMetIt) {
  const fs::path archive = root / "p.tar";
  {
    Archive::Archiver writer(archive.string(), "w", 0);
    writer.push_back("first", std::vector<uint8_t>(10000, 'a'));
    writer.push_back("d/second", std::vector<uint8_t>(400000, 'b'));
    writer.push_back("third", std::vector<uint8_t>(10, 'c'));
    ASSERT_TRUE(writer.close());
  }
  const fs::path small = root / "small";
  fs::create_directories(small);
  ASSERT_TRUE(fake_roots::mountTmpfs(small.c_str(), "size=128k"));
  Archive::Archiver reader(archive.string(), "r", 0);
  std::vector<fs::path> written;
  EXPECT_FALSE(reader.extract(small, Archive::NoFilter(), &written));
  EXPECT_NE(reader.getErrorMessage().find("extract d/second: No space left on device"), std::string::npos)
      << reader.getErrorMessage();
  EXPECT_EQ(written, (std::vector<fs::path>{"first"}));
  EXPECT_EQ(readAll(small / "first"), std::vector<uint8_t>(10000, 'a'));
  EXPECT_FALSE(fs::exists(small / "third"));
}

// Members one after the other into a file system that fills: the member that
// does not fit goes, and what was written before stays a readable archive,
// whichever write met the end (a header, the data, or the archive's end).
TEST_F(ArchiverFullDisk, AFileWriterOnAFullDiskEndsAtItsLastWholeMember) {
  const fs::path small = root / "small";
  fs::create_directories(small);
  ASSERT_TRUE(fake_roots::mountTmpfs(small.c_str(), "size=64k"));
  const struct {
    const char* what;
    std::size_t filler;  // bytes taken on the disk beforehand
    std::size_t member;
    int members;  // tried
    bool closes;  // the end fits in what the cut freed
  } cases[] = {
      {"in the data", 0, 20000, 16, true},
      {"at a header", 0, 16384 - 512, 16, false},
      // The last page left takes four members whole, not the end behind them.
      {"at the end", 64 * 1024 - 4096 - 2048, 512, 4, false},
  };
  for (const auto& c : cases) {
    const fs::path filler = small / "filler";
    if (c.filler > 0) std::ofstream(filler.string(), std::ios::binary) << std::string(c.filler, 'f');
    const fs::path archive = small / "r.tar";
    std::vector<std::string> stored;
    {
      Archive::Archiver writer(archive.string(), "w", 0);
      for (int i = 0; i < c.members; ++i) {
        const std::string name = "m" + std::to_string(i);
        const off_t before = writer.wholeEnd();
        if (!writer.push_back(name, std::vector<uint8_t>(c.member, static_cast<uint8_t>('a' + i)))) {
          EXPECT_NE(writer.getErrorMessage(), "") << c.what;
          EXPECT_EQ(writer.wholeEnd(), before) << c.what;
          EXPECT_EQ(static_cast<off_t>(fs::file_size(archive)), before) << c.what;
          break;
        }
        stored.push_back(name);
      }
      EXPECT_EQ(writer.close(), c.closes) << c.what;
    }
    Archive::Archiver reader(archive.string(), "r", 0);
    EXPECT_EQ(reader.list(Archive::NoFilter()), stored) << c.what;
    EXPECT_EQ(reader.getErrorMessage(), "") << c.what;
    fs::remove(archive);
    fs::remove(filler);
  }
}

}  // namespace
