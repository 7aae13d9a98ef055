#include "web/VisualizationRequest.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>

namespace {

// Slots of the tables read here: Request {content_type, content}, Echo {text}.
constexpr flatbuffers::voffset_t kContentType = 4;
constexpr flatbuffers::voffset_t kContent = 6;
constexpr flatbuffers::voffset_t kEchoText = 4;
constexpr int kEcho = 15;
constexpr int kChangingKinds[] = {5, 8, 10, 14, 16, 17, 19};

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
  if (kind < 0) return true;
  for (int changing : kChangingKinds) {
    if (kind == changing) return true;
  }
  return false;
}

bool bEchoText(const std::vector<uint8_t>& body, std::string& text) {
  flatbuffers::Verifier v(body.data(), body.size());
  const flatbuffers::Table* request = verifiedRequest(body, v);
  if (!request || request->GetField<uint8_t>(kContentType, 0) != kEcho) return false;
  if (!request->VerifyOffset(v, kContent)) return false;
  const auto* echo = request->GetPointer<const flatbuffers::Table*>(kContent);
  if (!echo || !echo->VerifyTableStart(v) || !echo->VerifyOffset(v, kEchoText)) return false;
  const auto* value = echo->GetPointer<const flatbuffers::String*>(kEchoText);
  if (value && !v.VerifyString(value)) return false;
  text = value ? std::string(value->c_str(), strnlen(value->c_str(), value->size())) : std::string();
  return true;
}
