// The OCR font rows of the project group on the evaluation side.

#include "evaluation/CommandAgent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/idata/DefaultTree.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataOcrFont.h"
#include "tests/evaluation/AgentFixture.h"
#include "tests/runtime/TestTree.h"

namespace {

using evaluation_test::forwarded;
using Bytes = std::vector<uint8_t>;

constexpr const char* kOcr = "Module Application.Module OCR";

// One glyph "A", two by one pixels.
const Bytes kOtherFont = {'Q', 'B', 'F', '1', 1, 0, 0, 0, 'A', 0, 0, 0, 2, 1, 0x11, 0x22};

class CommandAgentProjectFontsTest : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    test_tree::vSet(DefaultTree::poBuild());
  }
  // Reads the font straight from the tree, without a command, so that the agent's replies and
  // changes are compared with a separate reading.
  Bytes font() const {
    Bytes bytes;
    EXPECT_TRUE(HelpersIData::saveOcrFontBinaryToMemory(test_tree::root(), kOcr, bytes));
    return bytes;
  }
  uint64_t runs() const {
    return static_cast<IDataModApplication*>(test_tree::root())->u64GetRunWord();
  }
};

TEST_F(CommandAgentProjectFontsTest, ASavedFontIsTheReplyPayload) {
  MessagePtr m = forwarded(E_CMD_PROJECT_OCR_SAVE_FONT, " PATH=\"" + std::string(kOcr) + "\"");
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  // The payload is the font alone: nothing of the request, such as its PATH attribute, remains in
  // front of it.
  EXPECT_EQ(m->data(), font());
  IDataOcrFont::Glyphs glyphs;
  EXPECT_TRUE(IDataOcrFont::bParse(m->data().data(), m->data().size(), glyphs));
  EXPECT_EQ(glyphs.size(), 10u);
}

struct Refusal {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
  const char* name;
  EnumMsgCmd cmd;
  std::string attributes;
  Bytes body;  // behind the header
  eTCP_RESULT result;
};

class FontRefusals : public CommandAgentProjectFontsTest,
                     public testing::WithParamInterface<Refusal> {};

// A refused request answers an error, leaves the font as it was and runs nothing.
TEST_P(FontRefusals, LeaveTheFontAlone) {
  const Refusal& c = GetParam();
  // The font is compared with itself before and after, so the test need not know what the default
  // font contains.
  const Bytes before = font();
  MessagePtr m = forwarded(c.cmd, c.attributes);
  m->appendData(c.body.data(), c.body.size());
  EXPECT_EQ(run(m), c.result);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(font(), before);
  EXPECT_EQ(runs(), 0u);
}

// Keeps 15 of the 16 bytes. All that remains is as in the good font, so the refusal can rest only
// on the missing end.
Bytes cutFont() { return Bytes(kOtherFont.begin(), kOtherFont.end() - 1); }

// The results tell the causes apart: unusable bytes for a proper node give
// E_TCP_IDATA_INVALID_VALUE and a missing path E_TCP_IDATA_EXECUTION. A node without a font gives
// E_TCP_IDATA_EXECUTION on a load but E_TCP_IDATA_OUT_OF_MEMORY on a save.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontRefusals,
    testing::Values(
        Refusal{"SaveWithoutPath", E_CMD_PROJECT_OCR_SAVE_FONT, "", {}, E_TCP_IDATA_EXECUTION},
        Refusal{"SaveOfANodeWithoutFont", E_CMD_PROJECT_OCR_SAVE_FONT,
                " PATH=\"Module Application.Run Counter\"", {}, E_TCP_IDATA_OUT_OF_MEMORY},
        Refusal{"LoadWithoutPath", E_CMD_PROJECT_OCR_LOAD_FONT, "", kOtherFont,
                E_TCP_IDATA_EXECUTION},
        Refusal{"LoadIntoANodeWithoutFont", E_CMD_PROJECT_OCR_LOAD_FONT,
                " PATH=\"Module Application.Module Threshold\"", kOtherFont,
                E_TCP_IDATA_EXECUTION},
        Refusal{"LoadOfACutFile", E_CMD_PROJECT_OCR_LOAD_FONT,
                " PATH=\"Module Application.Module OCR\"", cutFont(), E_TCP_IDATA_INVALID_VALUE},
        Refusal{"LoadOfNoFile", E_CMD_PROJECT_OCR_LOAD_FONT,
                " PATH=\"Module Application.Module OCR\"", {}, E_TCP_IDATA_INVALID_VALUE}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The font file behind the header replaces the font; the tree is run once.
TEST_F(CommandAgentProjectFontsTest, ALoadedFontReplacesTheOldOne) {
  // PATH names the font node below the module here, while the save names the module itself; both
  // forms are accepted. The test makes no file "a.q_bf": the font comes from the payload.
  MessagePtr m = forwarded(E_CMD_PROJECT_OCR_LOAD_FONT,
                           " FILE=\"a.q_bf\" PATH=\"" + std::string(kOcr) + ".Font\"");
  m->appendData(kOtherFont.data(), kOtherFont.size());
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  // The reply does not send the uploaded font back.
  EXPECT_TRUE(m->data().empty());
  EXPECT_EQ(font(), kOtherFont);
  EXPECT_EQ(runs(), 1u);
}

}  // namespace
