#include "web/VisualizationRequest.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

namespace {

// A Request {content_type, content} as the browser builds it; an Echo carries
// its text as field 0 of the content table.
std::vector<uint8_t> request(uint8_t kind, const std::string* echoText = nullptr) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<void> content;
  if (echoText) {
    const auto text = b.CreateString(*echoText);
    const auto start = b.StartTable();
    b.AddOffset(4, text);
    content = flatbuffers::Offset<void>(b.EndTable(start));
  }
  const auto start = b.StartTable();
  if (echoText) b.AddOffset(6, content);
  b.AddElement<uint8_t>(4, kind, 0);
  b.Finish(flatbuffers::Offset<void>(b.EndTable(start)));
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

}  // namespace

TEST(VisualizationRequest, KindsThatChangeTheDeviceNeedTheLogin) {
  const struct {
    uint8_t kind;
    bool changing;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, true},   {6, false},
               {7, false}, {8, true},  {10, true}, {14, true}, {15, false}, {16, true},
               {17, true}, {18, false}, {19, true}, {20, false}, {21, false}, {0, false}};
  for (const auto& c : cases) {
    const int kind = s32RequestKind(request(c.kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(bIsChangingKind(kind), c.changing) << int(c.kind);
  }
}

TEST(VisualizationRequest, UnreadableBodiesCountAsChanging) {
  std::vector<uint8_t> truncated = request(3);
  truncated.resize(truncated.size() / 2);
  const std::vector<uint8_t> bodies[] = {{}, {1, 2, 3}, {0xff, 0xff, 0xff, 0x7f, 0, 0, 0}, truncated};
  for (const auto& body : bodies) {
    EXPECT_EQ(s32RequestKind(body), -1) << body.size();
    EXPECT_TRUE(bIsChangingKind(s32RequestKind(body)));
  }
}

TEST(VisualizationRequest, EchoTextEndsAtItsFirstZeroByte) {
  const struct {
    std::string sent;
    std::string read;
  } cases[] = {{"n3w-pass", "n3w-pass"}, {std::string("ab\0cd", 5), "ab"}, {"", ""}};
  for (const auto& c : cases) {
    std::string text = "stale";
    ASSERT_TRUE(bEchoText(request(15, &c.sent), text));
    EXPECT_EQ(text, c.read);
  }
}

TEST(VisualizationRequest, OnlyAnEchoGivesAPassword) {
  const std::string sent = "secret";
  std::string text;
  EXPECT_FALSE(bEchoText(request(5, &sent), text));
  EXPECT_FALSE(bEchoText(request(15), text));  // an Echo without its table
  std::vector<uint8_t> cut = request(15, &sent);
  cut.resize(cut.size() - 4);
  EXPECT_FALSE(bEchoText(cut, text));
  EXPECT_TRUE(text.empty());
}
