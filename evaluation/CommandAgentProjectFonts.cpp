// Project rows of the OCR font files: the font of an OCR module handed to the
// command side to be saved, and a font file from the command side loaded into it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "evaluation/CommandAgentProjectRequest.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataOcrFont.h"

namespace {

void vSaveOcrFont(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) return;
  r.m.clearData();
  if (!HelpersIData::saveOcrFontBinaryToMemory(r.root(), r.text("PATH"), r.m.data())) {
    r.result = E_TCP_IDATA_OUT_OF_MEMORY;
    return;
  }
  r.ok();
}

// The font file follows the request's header. A file that does not read as a
// font leaves the font as it was.
void vLoadOcrFont(ProjectRequest& r) REQUIRES(g_RunMutex) {
  if (!r.has("PATH")) return;
  IDataOcrFont* font = HelpersIData::poGetOcrFont(r.root(), r.text("PATH"));
  if (font == nullptr) return;
  const std::vector<uint8_t>& payload = r.m.data();
  const size_t at = std::min(r.header.size(), payload.size());
  const bool loaded = font->bLoadFromBuffer(payload.data() + at, payload.size() - at);
  r.m.clearData();  // the reply carries no font back
  if (!loaded) {
    r.result = E_TCP_IDATA_INVALID_VALUE;
    return;
  }
  r.commitAndRun();
}

constexpr ProjectRow kRows[] = {
    {E_CMD_PROJECT_OCR_SAVE_FONT, true, vSaveOcrFont},
    {E_CMD_PROJECT_OCR_LOAD_FONT, true, vLoadOcrFont},
};

}  // namespace

const ProjectRow* poFontRow(EnumMsgCmd cmd) { return poFindRow(kRows, cmd); }
