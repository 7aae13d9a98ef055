/*
 * Writes tar archives to memory and to files, then reads them back to check names, order, bytes
 * and error reports. Most tests take the same path: a writer gets members through push_back and is
 * closed or goes out of scope, and a fresh reader over the same bytes or file then lists, extracts
 * or walks them. The file tests work inside the temporary folder of their fixture, while the
 * in-memory ones share a byte vector through an adapter. The last two tests leave archives aside
 * and check how several byte vectors are packed into one buffer and selected again.
 */
#include "platform/archive/Archiver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "platform/archive/MultiVectorAdapter.h"
#include "tests/platform/archive/ArchiveFolder.h"

namespace {

namespace fs = boost::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// An archive in memory of the given members.
std::vector<uint8_t> archiveOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  std::vector<uint8_t> bytes;
  VectorAdapter out(bytes);
  Archive::Archiver writer(out, 0);
  for (const auto& member : members) writer.push_back(member.first, member.second);
  // The close comes before the return so that the end records are already in the bytes; the size
  // comparison with closed file archives depends on it.
  writer.close();
  return bytes;
}

// A GNU sparse member made by tar -S: `declared` bytes long, "tail" at its end,
// holes before it.
fs::path sparseArchive(const fs::path& folder, uint64_t declared) {
  fs::create_directories(folder / "src");
  const fs::path file = folder / "src" / "big";
  {
    std::ofstream out(file.string(), std::ios::binary);
    // Seeking to four bytes before the end and writing four makes the file exactly `declared`
    // long: for 3145728 the text starts at 3145724. Everything before it is never written and
    // stays a hole. The stream's scope ends before tar runs, so the text has been flushed by then.
    out.seekp(static_cast<std::streamoff>(declared - 4));
    out << "tail";
  }
  const fs::path archive = folder / "sparse.tar";
  // With -C the member is stored as plain "big" rather than with the folder's path, and the
  // extraction checks look for that name.
  const std::string command = "tar -S --format=gnu -cf " + archive.string() + " -C " +
                              (folder / "src").string() + " big";
  // An empty path tells the caller that tar failed, so each caller asserts on it before opening
  // the archive.
  if (std::system(command.c_str()) != 0) return fs::path();
  fs::remove(file);
  return archive;
}

TEST(Archiver, InMemoryMembersKeepOrderNamesAndBytesAndTheLastOfANameWins) {
  VectorAdapter archive;
  {
    Archive::Archiver writer(archive, 0);
    ASSERT_TRUE(writer.push_back("b", bytesOf("one")));
    ASSERT_TRUE(writer.push_back("a/x", std::vector<uint8_t>()));
    // At 150 characters the name exceeds the 100-byte name field of a tar header, so it takes the
    // format's long name handling to come back whole.
    ASSERT_TRUE(writer.push_back(std::string(150, 'n'), bytesOf("long name")));
    ASSERT_TRUE(writer.push_back("b", bytesOf("two")));
    EXPECT_EQ(writer.getErrorMessage(), "");
  }
  // The cast to const selects the reading constructor; the same adapter passed without it, as
  // above, opens a writer.
  Archive::Archiver reader(static_cast<const ContainerAdapter&>(archive), 0);
  EXPECT_EQ(reader.list(Archive::NoFilter()),
            (std::vector<std::string>{"b", "a/x", std::string(150, 'n'), "b"}));
  VectorAdapter out;
  // Two members are called "b", holding "one" and then "two"; extraction by name must give the
  // later one. The adapter is reused for the next extraction, which has to replace this content
  // and not append to it.
  ASSERT_TRUE(reader.extract(out, "b"));
  EXPECT_EQ(out.getVector(), bytesOf("two"));
  ASSERT_TRUE(reader.extract(out, std::string(150, 'n')));
  EXPECT_EQ(out.getVector(), bytesOf("long name"));
  EXPECT_FALSE(reader.extract(out, "missing"));
}

TEST(Archiver, GarbageIsNoArchive) {
  // 700 bytes cover a whole 512-byte tar block, so the input is rejected for its content and not
  // for being shorter than a header.
  const std::vector<uint8_t> junk(700, 'x');
  const VectorAdapter in(junk);
  Archive::Archiver reader(in, 0);
  EXPECT_TRUE(reader.list(Archive::NoFilter()).empty());
  EXPECT_NE(reader.getErrorMessage(), "");
}

TEST(Archiver, AFullDeviceIsAWriterError) {
  // Opening /dev/full succeeds and writing to it fails with "no space left", which is why the
  // error text is still empty right after construction.
  Archive::Archiver writer("/dev/full", "w", 0);
  ASSERT_EQ(writer.getErrorMessage(), "");
  EXPECT_FALSE(writer.push_back("a", std::vector<uint8_t>(100000, 1)));
  EXPECT_NE(writer.getErrorMessage(), "");
  // Blocked, a write error may show only at close, but it shows.
  Archive::Archiver blocked("/dev/full", "w", 0, Archive::Archiver::Writes::Blocked);
  ASSERT_EQ(blocked.getErrorMessage(), "");
  // The result is ignored on purpose: 100 bytes may still sit in the writer's block, so success
  // and failure are both acceptable here. The close has to report the error.
  blocked.push_back("a", std::vector<uint8_t>(100, 1));
  EXPECT_FALSE(blocked.close());
  EXPECT_NE(blocked.getErrorMessage(), "");
}

// However a file writer hands its bytes on, the archive is the one built in
// memory: no padding beyond the end records, members and bytes the same.
TEST_F(ArchiverFiles, EveryWayOfWritingGivesTheSameArchive) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  // The sizes run from 4000 to 4299 bytes, 1244850 in all, which takes the archive past 1 MiB. The
  // fill byte wraps after 255, so member 256 is filled with zeros again, but name and length still
  // tell the members apart.
  for (int i = 0; i < 300; ++i) {
    members.push_back({"cam/" + std::to_string(i), std::vector<uint8_t>(4000 + i, uint8_t(i))});
  }
  members.push_back({std::string(150, 'n'), bytesOf("long name")});
  members.push_back({"empty", {}});
  const std::vector<uint8_t> inMemory = archiveOf(members);
  ASSERT_GT(inMemory.size(), std::size_t(1) << 20);  // more than one block
  for (auto writes : {Archive::Archiver::Writes::PerMember, Archive::Archiver::Writes::Blocked}) {
    const fs::path file = root / "a.tar";
    {
      Archive::Archiver writer(file.string(), "w", 0, writes);
      for (const auto& member : members) ASSERT_TRUE(writer.push_back(member.first, member.second));
      ASSERT_TRUE(writer.close()) << writer.getErrorMessage();
    }
    const std::vector<uint8_t> written = readAll(file);
    // Equal size rules out extra padding at the end; the members' names and bytes are compared
    // through the walk that follows.
    EXPECT_EQ(written.size(), inMemory.size());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> back;
    Archive::Archiver reader(file.string(), "r", 0);
    ASSERT_TRUE(reader.forEach([&](const Archive::Member& member) {
      back.push_back({member.name, member.bytes});
      return true;
    }));
    EXPECT_EQ(back, members);
  }
}

TEST(Archiver, ContainedNames) {
  // What counts is a whole ".." element, not the two dots: "a/..b" is accepted because its second
  // element is an ordinary name. "a/.." is refused although it would lead no higher than the
  // starting folder.
  const struct {
    const char* name;
    bool contained;
  } cases[] = {{"ok", true},        {"a/b", true},    {"a/..b", true}, {"", false},
               {"/tmp/x", false},   {"../x", false},  {"a/../../x", false},
               {"a/..", false}};
  for (const auto& c : cases) EXPECT_EQ(Archive::isContainedName(c.name), c.contained) << c.name;
}

// Each walk stops at the first header beyond a bound, before its member is read.
TEST(Archiver, EveryWalkRefusesAnArchiveBeyondItsBounds) {
  const std::vector<uint8_t> archive =
      archiveOf({{"a", std::vector<uint8_t>(600, 1)}, {"b", std::vector<uint8_t>(600, 2)}, {"c", {3}}});
  // The bounds are, in order, the largest member, the total of all members and the number of
  // entries. The archive holds 600 + 600 + 1 = 1201 bytes in three entries, so the first case sits
  // exactly on each limit and must pass. With a total of 1200, "a" and "b" just fit and "c" is the
  // one refused.
  const struct {
    const char* what;
    Archive::Bounds bounds;
    const char* reason;  // empty: within the bounds
  } cases[] = {
      {"within", {600, 1201, 3}, ""},
      {"a member too large", {599, 1u << 20, 100}, "member declares 600 bytes"},
      {"the total too large", {1u << 20, 1200, 100}, "members declare more than 1200 bytes"},
      {"too many entries", {1u << 20, 1u << 20, 2}, "more than 2 entries"},
  };
  for (const auto& c : cases) {
    const VectorAdapter in(archive);
    std::vector<std::string> visited;
    Archive::Archiver reader(in, 0);
    reader.setBounds(c.bounds);
    const bool walked = reader.forEach([&](const Archive::Member& m) {
      visited.push_back(m.name);
      return true;
    });
    // Listing gets its own archiver with the same bounds, as it must refuse the archive even
    // though it hands out no member bytes.
    Archive::Archiver lister(in, 0);
    lister.setBounds(c.bounds);
    const std::vector<std::string> listed = lister.list(Archive::NoFilter());
    if (*c.reason == '\0') {
      EXPECT_TRUE(walked) << c.what;
      EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c"})) << c.what;
      EXPECT_EQ(listed.size(), 3u) << c.what;
      EXPECT_EQ(lister.getErrorMessage(), "") << c.what;
    } else {
      EXPECT_FALSE(walked) << c.what;
      EXPECT_NE(reader.getErrorMessage().find(c.reason), std::string::npos) << reader.getErrorMessage();
      EXPECT_NE(lister.getErrorMessage().find(c.reason), std::string::npos) << c.what;
      // Nothing of the member beyond the bound was handed over.
      EXPECT_LT(visited.size(), 3u) << c.what;
    }
  }
}

TEST(Archiver, OneWalkHandsOverEveryMemberInOrderDuplicatesIncluded) {
  const std::vector<uint8_t> archive =
      archiveOf({{"x", bytesOf("1")}, {"d/y", bytesOf("22")}, {"x", bytesOf("333")}});
  const VectorAdapter in(archive);
  Archive::Archiver reader(in, 0);
  std::vector<std::pair<std::string, std::string>> seen;
  EXPECT_TRUE(reader.forEach([&](const Archive::Member& m) {
    seen.emplace_back(m.name, std::string(m.bytes.begin(), m.bytes.end()));
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"d/y", "22"}, {"x", "333"}}));
  // A visitor that refuses ends the walk as failed.
  int calls = 0;
  Archive::Archiver again(in, 0);
  // The visitor accepts the first member (1 < 2) and refuses the second (2 < 2 is false), so the
  // third is never visited and the count stays at two.
  EXPECT_FALSE(again.forEach([&](const Archive::Member&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

// tar -S writes only the data of a sparse file; its declared length is what counts.
TEST_F(ArchiverFiles, ASparseMemberCountsWithItsDeclaredLengthAndReadsWithZeroHoles) {
  const fs::path small = sparseArchive(root / "s", 3u << 20);
  ASSERT_FALSE(small.empty());
  Archive::Archiver reader(small.string(), "r", 0);
  std::vector<uint8_t> big;
  ASSERT_TRUE(reader.forEach([&](const Archive::Member& m) {
    big = m.bytes;
    return true;
  })) << reader.getErrorMessage();
  ASSERT_EQ(big.size(), 3u << 20);
  EXPECT_EQ(std::string(big.end() - 4, big.end()), "tail");
  // Every byte except the four of "tail" must be zero, so the holes are filled in and not skipped
  // or left with old content.
  EXPECT_EQ(std::count(big.begin(), big.end() - 4, 0), static_cast<long>(big.size() - 4));
  // Extracted, the file has its length.
  fs::create_directories(root / "out");
  Archive::Archiver extractor(small.string(), "r", 0);
  ASSERT_TRUE(extractor.extract(root / "out", Archive::NoFilter())) << extractor.getErrorMessage();
  EXPECT_EQ(fs::file_size(root / "out" / "big"), 3u << 20);

  // 2 GiB declared in an archive of a few kB: refused at its header by the
  // default bounds, by every walk.
  const fs::path bomb = sparseArchive(root / "b", uint64_t(2) << 30);
  ASSERT_FALSE(bomb.empty());
  EXPECT_LT(fs::file_size(bomb), 100000u);
  Archive::Archiver walker(bomb.string(), "r", 0);
  EXPECT_FALSE(walker.forEach([](const Archive::Member&) { return true; }));
  EXPECT_NE(walker.getErrorMessage().find("member declares 2147483648 bytes"), std::string::npos)
      << walker.getErrorMessage();
  Archive::Archiver bombExtractor(bomb.string(), "r", 0);
  EXPECT_FALSE(bombExtractor.extract(root / "bomb", Archive::NoFilter()));
  // The refusal comes before the output file is created, so not even an empty "big" may be left
  // behind.
  EXPECT_FALSE(fs::exists(root / "bomb" / "big"));
  Archive::Archiver lister(bomb.string(), "r", 0);
  EXPECT_TRUE(lister.list(Archive::NoFilter()).empty());
  EXPECT_NE(lister.getErrorMessage(), "");
}

// A member that does not fit is an error at that member; the ones before it
// are whole and named.
// A member taken back goes with every member after it; appends go on from there.
TEST_F(ArchiverFiles, AFileWriterCutsBackToAMembersStart) {
  const fs::path archive = root / "c.tar";
  {
    Archive::Archiver writer(archive.string(), "w", 0);
    writer.push_back("a", bytesOf("1"));
    // This is the end of "a" and the start of "b": one header block and one padded data block,
    // 1024 bytes.
    const off_t second = writer.wholeEnd();
    writer.push_back("b", std::vector<uint8_t>(3000, 'b'));
    writer.push_back("c", bytesOf("3"));
    // A position beyond the last whole member is refused, and the writer stays usable: the cut to
    // a valid position right after it succeeds.
    EXPECT_FALSE(writer.cutBackTo(writer.wholeEnd() + 1));
    ASSERT_TRUE(writer.cutBackTo(second));
    // The file is already shortened while the writer is open, so "d" lands where "b" began.
    EXPECT_EQ(static_cast<off_t>(fs::file_size(archive)), second);
    ASSERT_TRUE(writer.push_back("d", bytesOf("4")));
    ASSERT_TRUE(writer.close());
  }
  Archive::Archiver reader(archive.string(), "r", 0);
  EXPECT_EQ(reader.list(Archive::NoFilter()), (std::vector<std::string>{"a", "d"}));
}

// Names are taken element by element: "." and empty elements go, the file
// lands where the plain name says.
TEST_F(ArchiverFiles, ExtractedNamesLoseTheirDotAndEmptyElements) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"plain", "plain"},       {"./lead", "lead"},       {"a/./b", "a/b"},
      {"x//y///z", "x/y/z"},    {"./.hidden", ".hidden"},
      {"..dots/f", "..dots/f"}, {"d/.../f", "d/.../f"},
  };
  const fs::path archive = root / "names.tar";
  {
    Archive::Archiver writer(archive.string(), "w", 0);
    // Each member's content is its own unnormalised name, which lets the check below tie every
    // extracted file to the entry it came from.
    for (const auto& c : cases) ASSERT_TRUE(writer.push_back(c.name, bytesOf(c.name)));
    ASSERT_TRUE(writer.close());
  }
  fs::create_directories(root / "out");
  Archive::Archiver reader(archive.string(), "r", 0);
  std::vector<fs::path> written;
  ASSERT_TRUE(reader.extract(root / "out", Archive::NoFilter(), &written)) << reader.getErrorMessage();
  // The loop indexes both lists in parallel, so the counts have to agree first. The reported paths
  // are relative to the output folder and follow the archive's order.
  ASSERT_EQ(written.size(), sizeof cases / sizeof cases[0]);
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], fs::path(cases[i].written)) << cases[i].name;
    EXPECT_EQ(readAll(root / "out" / cases[i].written), bytesOf(cases[i].name)) << cases[i].name;
  }
}

TEST(MultiVectorAdapter, VectorsStayApartAndTheBaseIsCompleteAfterEachWrite) {
  std::vector<uint8_t> payload = {9, 9};
  {
    VectorAdapter base(payload);
    MultiVectorAdapter build(base, MultiVectorAdapter::kBuild);
    build.append("abc", 3);
    build.nextVector();
    // Clearing affects just the vector being built: "abc" from the first one must still be there
    // when read back.
    build.clear();
    build.append("de", 2);
  }
  // Each vector costs eight bytes on top of its content, 21 in all, so the two bytes that were in
  // the payload before are gone.
  EXPECT_EQ(payload.size(), 8u + 3 + 8 + 2);
  VectorAdapter base(payload);
  MultiVectorAdapter read(base, MultiVectorAdapter::kRead);
  ASSERT_TRUE(read.valid());
  ASSERT_EQ(read.vectorCount(), 2u);
  // The second vector is selected before the first to show that the order of selection is free.
  ASSERT_TRUE(read.selectVector(1));
  EXPECT_EQ(std::string(read.begin(), read.end()), "de");
  read.selectVector(0);
  EXPECT_EQ(std::string(read.begin(), read.end()), "abc");
  // A failed selection does not keep the previous one: the view becomes empty, where "abc" was
  // visible before.
  EXPECT_FALSE(read.selectVector(2));
  EXPECT_EQ(read.size(), 0u);
}

TEST(MultiVectorAdapter, ACountBeyondTheBaseHoldsNoVector) {
  // As a little-endian number the first eight bytes give 4294967295, while just two bytes follow
  // them. The reader must notice this on opening and offer no data pointer at all.
  std::vector<uint8_t> payload = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2};
  VectorAdapter base(payload);
  MultiVectorAdapter read(base, MultiVectorAdapter::kRead);
  EXPECT_FALSE(read.valid());
  EXPECT_FALSE(read.selectVector(0));
  EXPECT_EQ(read.data(), nullptr);
}

}  // namespace
