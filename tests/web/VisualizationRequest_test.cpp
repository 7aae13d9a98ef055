#include "web/VisualizationRequest.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "visualization_generated.h"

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

// Every kind the schema has, read back from a body: the read-only ones go
// without the login, every other one needs it. A kind added to the schema is not
// in this list, so it needs the login until someone decides otherwise.
TEST(VisualizationRequest, OnlyTheReadOnlyKindsOfTheSchemaGoWithoutTheLogin) {
  using namespace WebVisualization::Fbs;
  const std::set<std::string> readOnly = {"GetResultNodes", "GetTreeData",    "GetPageState",
                                          "GetLayout",      "GetProjectFiles", "Echo",
                                          "GetLogoImage",   "GetOKNOKImages", "GetOverlayNodes"};
  size_t open = 0;
  for (RequestContent value : EnumValuesRequestContent()) {
    const std::string name = EnumNameRequestContent(value);
    const int kind = s32RequestKind(request(static_cast<uint8_t>(value)));
    EXPECT_EQ(kind, static_cast<int>(value)) << name;
    const bool listed = readOnly.count(name) != 0;
    EXPECT_EQ(bIsChangingKind(kind), !listed) << name;
    open += listed ? 1 : 0;
  }
  EXPECT_EQ(open, readOnly.size());  // every listed name is a kind of the schema
  // Kinds this build does not know: the reserved numbers and those beyond the last.
  for (int unknown : {9, 11, 12, 13, static_cast<int>(RequestContent_MAX) + 1, 255}) {
    EXPECT_TRUE(bIsChangingKind(s32RequestKind(request(static_cast<uint8_t>(unknown)))))
        << unknown;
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
