/*
 * Checks and reads only the few fields the web server needs, through the flatbuffers table layer,
 * and leaves the rest of the body unverified. verifiedRequest() is the common first step;
 * s32RequestKind() and bEchoText() then build on the table it returns.
 */
#include "web/VisualizationRequest.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>

#include "visualization_generated.h"

namespace {

using namespace WebVisualization::Fbs;

// Slots of the tables read here: Request {content_type, content}, Echo {text}.
constexpr flatbuffers::voffset_t kContentType = Request::VT_CONTENT_TYPE;
constexpr flatbuffers::voffset_t kContent = Request::VT_CONTENT;
constexpr flatbuffers::voffset_t kEchoText = Echo::VT_TEXT;

// The kinds that only read. Every other kind, one the schema gains included,
// needs the login.
constexpr RequestContent kReadOnlyKinds[] = {
    RequestContent_GetResultNodes,  RequestContent_GetTreeData,     RequestContent_GetPageState,
    RequestContent_GetLayout,       RequestContent_GetProjectFiles, RequestContent_Echo,
    RequestContent_GetLogoImage,    RequestContent_GetOKNOKImages,  RequestContent_GetOverlayNodes,
};

// The result points into `body`, which must outlive it. A request lacking content_type still
// passes, and its kind then reads as 0, which bIsChangingKind() counts as changing.
const flatbuffers::Table* verifiedRequest(const std::vector<uint8_t>& body, flatbuffers::Verifier& v) {
  if (body.size() < sizeof(flatbuffers::uoffset_t) || v.VerifyOffset(0) == 0) return nullptr;
  const auto* request = flatbuffers::GetRoot<flatbuffers::Table>(body.data());
  if (!request->VerifyTableStart(v) || !request->VerifyField<uint8_t>(v, kContentType, 1)) return nullptr;
  return request;
}

}  // namespace

int s32RequestKind(const std::vector<uint8_t>& body) {
  flatbuffers::Verifier v(body.data(), body.size());
  const flatbuffers::Table* request = verifiedRequest(body, v);
  return request ? request->GetField<uint8_t>(kContentType, 0) : -1;
}

bool bIsChangingKind(int kind) {
  for (RequestContent readOnly : kReadOnlyKinds) {
    if (kind == readOnly) return false;
  }
  return true;
}

bool bEchoText(const std::vector<uint8_t>& body, std::string& text) {
  flatbuffers::Verifier v(body.data(), body.size());
  const flatbuffers::Table* request = verifiedRequest(body, v);
  if (!request || request->GetField<uint8_t>(kContentType, 0) != RequestContent_Echo) return false;
  // An absent content passes this check, hence the null test on `echo` below. Each level is
  // verified before it is followed: the offset, the table start, then the text's offset.
  if (!request->VerifyOffset(v, kContent)) return false;
  const auto* echo = request->GetPointer<const flatbuffers::Table*>(kContent);
  if (!echo || !echo->VerifyTableStart(v) || !echo->VerifyOffset(v, kEchoText)) return false;
  const auto* value = echo->GetPointer<const flatbuffers::String*>(kEchoText);
  if (value && !v.VerifyString(value)) return false;
  // The stored length bounds the search for a zero byte: "ab", zero, "cd" gives "ab". A missing
  // text gives an empty string and still returns true, so callers test for empty themselves.
  text = value ? std::string(value->c_str(), strnlen(value->c_str(), value->size())) : std::string();
  return true;
}
