#include "utils/FolderReadAhead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "tests/utils/PrivateRoots.h"
#include "utils/UniqueFd.h"

namespace fs = boost::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

class FolderReadAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "sub");
    m_folder = UniqueFd(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(m_folder.isValid());
  }
  // A file whose bytes tell its number, `size` long.
  Bytes write(const fs::path& relative, std::size_t number, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(number + i);
    std::ofstream((m_dir / relative).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
  }
  const PrivateRoots m_roots;
  const fs::path m_dir = m_roots.roots().tempParent / "readahead";
  UniqueFd m_folder;
};

}  // namespace

// More files than a batch holds, a file above a batch's bytes, empty files:
// each arrives whole and in the list's order, and then the end.
TEST_F(FolderReadAheadTest, EveryFileArrivesWholeInTheListsOrder) {
  PathList names;
  std::map<fs::path, Bytes> want;  // in path order, as the list
  const std::size_t count = FolderReadAhead::kBatchFiles * FolderReadAhead::kBatchesAhead * 2 + 3;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = (i % 3 == 0 ? "sub/" : "") + std::to_string(100000 + i);
    const std::size_t size = i == 7 ? FolderReadAhead::kBatchBytes + 1 : (i % 5 == 0 ? 0 : 100 + i);
    names.add(name);
    want[name] = write(name, i, size);
  }
  FolderReadAhead reader(m_folder.get(), names);
  Bytes bytes;
  for (const auto& file : want) {
    ASSERT_TRUE(reader.next(bytes)) << file.first;
    EXPECT_EQ(bytes, file.second) << file.first;
  }
  EXPECT_FALSE(reader.next(bytes));
  EXPECT_FALSE(reader.next(bytes));
}

// A file above a batch's bytes is read when its turn comes, not held ahead: a
// change made to it after the reader started is what arrives.
TEST_F(FolderReadAheadTest, ALargeFileIsReadOnlyWhenItsTurnComes) {
  PathList names;
  names.add("1");
  names.add("2");
  const Bytes small = write("1", 1, 10);
  write("2", 2, FolderReadAhead::kBatchBytes + 1);
  FolderReadAhead reader(m_folder.get(), names);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Bytes large = write("2", 3, FolderReadAhead::kBatchBytes + 2);
  Bytes bytes;
  ASSERT_TRUE(reader.next(bytes));
  EXPECT_EQ(bytes, small);
  ASSERT_TRUE(reader.next(bytes));
  EXPECT_EQ(bytes, large);
  EXPECT_FALSE(reader.next(bytes));
}

// A file missing from the folder ends the reading there: the ones before it
// arrive, it and every later one do not.
TEST_F(FolderReadAheadTest, TheFirstFileThatCannotBeReadEndsTheReading) {
  PathList names;
  const std::size_t count = FolderReadAhead::kBatchFiles * 2;
  const std::size_t missing = FolderReadAhead::kBatchFiles + 5;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = std::to_string(1000 + i);
    names.add(name);
    if (i != missing) write(name, i, 10);
  }
  FolderReadAhead reader(m_folder.get(), names);
  Bytes bytes;
  for (std::size_t i = 0; i < missing; ++i) ASSERT_TRUE(reader.next(bytes)) << i;
  EXPECT_FALSE(reader.next(bytes));
  EXPECT_FALSE(reader.next(bytes));
}

// A taker that stops early (the archive's disk is full) must not wait for a
// reader that waits for room.
TEST_F(FolderReadAheadTest, ATakerThatStopsEarlyEndsTheReader) {
  PathList names;
  for (std::size_t i = 0; i < FolderReadAhead::kBatchFiles * (FolderReadAhead::kBatchesAhead + 4); ++i) {
    const std::string name = std::to_string(1000 + i);
    names.add(name);
    write(name, i, 1);
  }
  for (std::size_t taken : {std::size_t(0), std::size_t(1), FolderReadAhead::kBatchFiles * 2}) {
    FolderReadAhead reader(m_folder.get(), names);
    Bytes bytes;
    for (std::size_t i = 0; i < taken; ++i) ASSERT_TRUE(reader.next(bytes));
  }
}
