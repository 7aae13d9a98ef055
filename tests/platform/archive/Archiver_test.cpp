#include "platform/archive/Archiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive/MultiVectorAdapter.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Archiver, InMemoryMembersKeepOrderNamesAndBytesAndTheLastOfANameWins) {
  VectorAdapter archive;
  {
    Archive::Archiver writer(archive, 0);
    ASSERT_TRUE(writer.push_back("b", bytesOf("one")));
    ASSERT_TRUE(writer.push_back("a/x", std::vector<uint8_t>()));
    ASSERT_TRUE(writer.push_back(std::string(150, 'n'), bytesOf("long name")));
    ASSERT_TRUE(writer.push_back("b", bytesOf("two")));
    EXPECT_EQ(writer.getErrorMessage(), "");
  }
  Archive::Archiver reader(static_cast<const ContainerAdapter&>(archive), 0);
  EXPECT_EQ(reader.list(Archive::NoFilter()),
            (std::vector<std::string>{"b", "a/x", std::string(150, 'n'), "b"}));
  VectorAdapter out;
  ASSERT_TRUE(reader.extract(out, "b"));
  EXPECT_EQ(out.getVector(), bytesOf("two"));
  ASSERT_TRUE(reader.extract(out, std::string(150, 'n')));
  EXPECT_EQ(out.getVector(), bytesOf("long name"));
  EXPECT_FALSE(reader.extract(out, "missing"));
}

TEST(Archiver, GarbageIsNoArchive) {
  const std::vector<uint8_t> junk(700, 'x');
  const VectorAdapter in(junk);
  Archive::Archiver reader(in, 0);
  EXPECT_TRUE(reader.list(Archive::NoFilter()).empty());
  EXPECT_NE(reader.getErrorMessage(), "");
}

TEST(Archiver, AFullDeviceIsAWriterError) {
  Archive::Archiver writer("/dev/full", "w", 0);
  ASSERT_EQ(writer.getErrorMessage(), "");
  EXPECT_FALSE(writer.push_back("a", std::vector<uint8_t>(100000, 1)));
  EXPECT_NE(writer.getErrorMessage(), "");
}

TEST(Archiver, ContainedNames) {
  const struct {
    const char* name;
    bool contained;
  } cases[] = {{"ok", true},        {"a/b", true},    {"a/..b", true}, {"", false},
               {"/tmp/x", false},   {"../x", false},  {"a/../../x", false},
               {"a/..", false}};
  for (const auto& c : cases) EXPECT_EQ(Archive::isContainedName(c.name), c.contained) << c.name;
}

TEST(MultiVectorAdapter, VectorsStayApartAndTheBaseIsCompleteAfterEachWrite) {
  std::vector<uint8_t> payload = {9, 9};
  {
    VectorAdapter base(payload);
    MultiVectorAdapter build(base, MultiVectorAdapter::kBuild);
    build.append("abc", 3);
    build.nextVector();
    build.clear();
    build.append("de", 2);
  }
  EXPECT_EQ(payload.size(), 8u + 3 + 8 + 2);
  VectorAdapter base(payload);
  MultiVectorAdapter read(base, MultiVectorAdapter::kRead);
  ASSERT_TRUE(read.valid());
  ASSERT_EQ(read.vectorCount(), 2u);
  ASSERT_TRUE(read.selectVector(1));
  EXPECT_EQ(std::string(read.begin(), read.end()), "de");
  read.selectVector(0);
  EXPECT_EQ(std::string(read.begin(), read.end()), "abc");
  EXPECT_FALSE(read.selectVector(2));
  EXPECT_EQ(read.size(), 0u);
}

TEST(MultiVectorAdapter, ACountBeyondTheBaseHoldsNoVector) {
  std::vector<uint8_t> payload = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2};
  VectorAdapter base(payload);
  MultiVectorAdapter read(base, MultiVectorAdapter::kRead);
  EXPECT_FALSE(read.valid());
  EXPECT_FALSE(read.selectVector(0));
  EXPECT_EQ(read.data(), nullptr);
}

}  // namespace
