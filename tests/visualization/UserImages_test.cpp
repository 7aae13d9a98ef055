// The user-image requests with the command thread played by the test.

#include "visualization/UserImages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "visualization_generated.h"

namespace {

namespace fbs = WebVisualization::Fbs;
using Bytes = std::vector<uint8_t>;

// Stands in for the project store behind the request calls. It keeps the stored bytes by name and
// the names of all store attempts in order, and can be told to refuse one name.
struct FakeProject {
  std::map<std::string, Bytes> members;
  std::vector<std::string> stores;
  std::string refused;  // a name whose store fails

  // The callbacks return 0 for success and 1 for failure. They capture this, so the FakeProject
  // must outlive the requests it hands out.
  WebVisualization::CommandRequests api() {
    WebVisualization::CommandRequests r;
    r.saveUserImage = [this](const Bytes& bytes, const std::string& name) {
      // Recorded before the refusal is checked, so a failed attempt shows up in stores too.
      stores.push_back(name);
      if (name == refused) return 1;
      members[name] = bytes;
      return 0;
    };
    r.getUserImage = [this](Bytes& bytes, const std::string& name) {
      auto it = members.find(name);
      // On a miss the caller's bytes are left untouched; only the return value reports it.
      if (it == members.end()) return 1;
      bytes = it->second;
      return 0;
    };
    return r;
  }
};

flatbuffers::Offset<fbs::UserImage> image(flatbuffers::FlatBufferBuilder& fbb, const char* name,
                                          const Bytes& data) {
  // The string and the vector are finished before the table is begun, as FlatBuffers does not
  // allow building them inside an open table.
  return fbs::CreateUserImage(fbb, fbb.CreateString(name), fbb.CreateVector(data));
}

// Needs a builder on which Finish was called. The bytes are copied, so they outlive the builder,
// and the builder can be read again.
Bytes finished(flatbuffers::FlatBufferBuilder& fbb) {
  return Bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

// The reference points into body. Passing a temporary works in the calls below because it lives
// until the end of the whole expression.
const fbs::Request& asRequest(const Bytes& body) { return *flatbuffers::GetRoot<fbs::Request>(body.data()); }

TEST(UserImages, OkAndNokAreStoredApartAndAnEmptyOneCountsAsStored) {
  struct Row {
    Bytes ok, nok;
    std::string refused;
    bool okSuccess, nokSuccess;
    std::vector<std::string> stores;
  };
  // In the second row the refused nok image does not spoil the ok result. In the third, ok has no
  // bytes, so no store is attempted, the refusal is never met and it counts as a success.
  const Row rows[] = {
      {{1}, {2}, "", true, true, {"ok", "nok"}},
      {{1}, {2}, "nok", true, false, {"ok", "nok"}},
      {{}, {2}, "ok", true, true, {"nok"}},
      {{}, {}, "", true, true, {}},
  };
  for (const Row& row : rows) {
    FakeProject project;
    project.refused = row.refused;
    flatbuffers::FlatBufferBuilder fbb;
    const auto content = fbs::CreateSetOKNOKImages(fbb, image(fbb, "ok", row.ok), image(fbb, "nok", row.nok));
    fbb.Finish(fbs::CreateRequest(fbb, fbs::RequestContent_SetOKNOKImages, content.Union()));
    const Bytes reply = WebVisualization::saveOKNOKImages(asRequest(finished(fbb)), project.api());
    const auto* r = flatbuffers::GetRoot<fbs::SaveOKNOKResult>(reply.data());
    EXPECT_EQ(r->ok_success(), row.okSuccess);
    EXPECT_EQ(r->nok_success(), row.nokSuccess);
    EXPECT_EQ(project.stores, row.stores);
  }
}

TEST(UserImages, ALogoWithoutBytesIsStoredEmptyAndAFailedFetchIsEmpty) {
  FakeProject project;
  flatbuffers::FlatBufferBuilder set;
  set.Finish(fbs::CreateRequest(set, fbs::RequestContent_SetLogoImage,
                                fbs::CreateSetLogoImage(set, image(set, "logo", {})).Union()));
  const Bytes stored = WebVisualization::setLogoImage(asRequest(finished(set)), project.api());
  EXPECT_TRUE(flatbuffers::GetRoot<fbs::SaveImageResult>(stored.data())->success());
  // Unlike the OK and NOK images, an empty logo does reach the store, and creates a member without
  // bytes.
  ASSERT_EQ(project.members.count("logo"), 1u);
  EXPECT_TRUE(project.members["logo"].empty());

  // Without request calls the store fails, and says so.
  const Bytes refused = WebVisualization::setLogoImage(asRequest(finished(set)), {});
  EXPECT_FALSE(flatbuffers::GetRoot<fbs::SaveImageResult>(refused.data())->success());

  flatbuffers::FlatBufferBuilder get;
  get.Finish(fbs::CreateRequest(get, fbs::RequestContent_GetLogoImage,
                                fbs::CreateGetLogoImage(get, image(get, "gone", {})).Union()));
  const Bytes reply = WebVisualization::getLogoImage(asRequest(finished(get)), project.api());
  const auto* logo = flatbuffers::GetRoot<fbs::LogoImage>(reply.data());
  // A failed fetch still answers with an image: the name that was asked for, and a data vector
  // that is present but has no bytes.
  ASSERT_TRUE(logo->image());
  EXPECT_EQ(logo->image()->name()->str(), "gone");
  EXPECT_EQ(logo->image()->data()->size(), 0u);
}

}  // namespace
