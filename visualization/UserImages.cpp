/*
 * Turns the browser's picture requests into saveUserImage and getUserImage calls on the command
 * thread and packs each outcome into a FlatBuffer. The handlers read names and bytes through two
 * null-tolerant helpers, so an incomplete request still gets a well-formed reply. The save
 * handlers answer with success flags, the get handlers with the pictures themselves. Nothing is
 * kept between calls.
 */
#include "visualization/UserImages.h"

#include <string>

#include "visualization/FbbBytes.h"
#include "visualization_generated.h"

namespace WebVisualization {

namespace {


std::string nameOf(const Fbs::UserImage* image) {
  return image != nullptr && image->name() != nullptr ? image->name()->str() : std::string();
}

// An absent vector and one of length zero give the same result, so callers cannot tell them apart.
std::vector<uint8_t> dataOf(const Fbs::UserImage* image) {
  if (image == nullptr || image->data() == nullptr) return {};
  return std::vector<uint8_t>(image->data()->begin(), image->data()->end());
}

// The picture `name` as the command thread has it; empty when it cannot be fetched.
flatbuffers::Offset<Fbs::UserImage> fetched(flatbuffers::FlatBufferBuilder& fbb,
                                            const std::string& name, const CommandRequests& api) {
  std::vector<uint8_t> bytes;
  // Cleared on failure so that no bytes of a failed fetch reach the reply; the picture still goes
  // out, with its name and an empty data vector.
  if (s32Ask(api.getUserImage, bytes, name) != 0) bytes.clear();
  const auto n = fbb.CreateString(name);
  const auto d = fbb.CreateVector(bytes);
  return Fbs::CreateUserImage(fbb, n, d);
}

// An entry without bytes stores nothing and counts as stored.
bool bStored(const Fbs::UserImage* image, const CommandRequests& api) {
  const std::vector<uint8_t> bytes = dataOf(image);
  // The short circuit keeps saveUserImage from being called without bytes, so a request that omits
  // a picture leaves the stored one alone.
  return bytes.empty() || s32Ask(api.saveUserImage, bytes, nameOf(image)) == 0;
}

}  // namespace

std::vector<uint8_t> setLogoImage(const Fbs::Request& request, const CommandRequests& api) {
  const Fbs::SetLogoImage* content = request.content_as_SetLogoImage();
  const Fbs::UserImage* image = content != nullptr ? content->image() : nullptr;
  // Also without bytes: an empty member of that name is stored.
  const bool bSuccess = s32Ask(api.saveUserImage, dataOf(image), nameOf(image)) == 0;
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  fbb.Finish(Fbs::CreateSaveImageResult(fbb, bSuccess));
  return finishedBytes(fbb);
}

std::vector<uint8_t> getLogoImage(const Fbs::Request& request, const CommandRequests& api) {
  const Fbs::GetLogoImage* content = request.content_as_GetLogoImage();
  const std::string name = nameOf(content != nullptr ? content->image() : nullptr);
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  // An empty name is asked for too, so the reply holds a picture table in every case.
  const auto image = fetched(fbb, name, api);
  fbb.Finish(Fbs::CreateLogoImage(fbb, image));
  return finishedBytes(fbb);
}

std::vector<uint8_t> saveOKNOKImages(const Fbs::Request& request, const CommandRequests& api) {
  const Fbs::SetOKNOKImages* content = request.content_as_SetOKNOKImages();
  // Saved one after the other and judged separately: if the OK picture fails and the NOK one is
  // absent, the reply is false, true.
  const bool bOk = bStored(content != nullptr ? content->ok_image() : nullptr, api);
  const bool bNok = bStored(content != nullptr ? content->nok_image() : nullptr, api);
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  fbb.Finish(Fbs::CreateSaveOKNOKResult(fbb, bOk, bNok));
  return finishedBytes(fbb);
}

std::vector<uint8_t> getOKNOKImages(const Fbs::Request& request, const CommandRequests& api) {
  const Fbs::GetOKNOKImages* content = request.content_as_GetOKNOKImages();
  const std::string okName = nameOf(content != nullptr ? content->ok_image() : nullptr);
  const std::string nokName = nameOf(content != nullptr ? content->nok_image() : nullptr);
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  // Only the pictures the request names.
  flatbuffers::Offset<Fbs::UserImage> ok, nok;
  // An offset left null makes the table omit its field, so a request naming just the OK picture
  // gets a reply without a NOK picture.
  if (!okName.empty()) ok = fetched(fbb, okName, api);
  if (!nokName.empty()) nok = fetched(fbb, nokName, api);
  fbb.Finish(Fbs::CreateOKNOKImages(fbb, ok, nok));
  return finishedBytes(fbb);
}

}  // namespace WebVisualization
