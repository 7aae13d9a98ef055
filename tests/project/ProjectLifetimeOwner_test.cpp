/*
 * Checks how ProjectLifetimeOwner gains, replaces and keeps its one project. The cases move from
 * an owner with nothing open, through a project replaced by a second one, to loads that fail while
 * a project is open. What the owner writes for a client is checked by reading the message body
 * back as a multi-vector payload. A fresh owner in each test keeps the cases apart.
 */
#include "project/ProjectLifetimeOwner.h"

#include <gtest/gtest.h>

#include <functional>

#include <boost/filesystem/operations.hpp>

#include "MessageQueue/Message.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "project/TransferRecords.h"
#include "tests/utils/PrivateRoots.h"

namespace {

namespace fs = boost::filesystem;


TEST(ProjectLifetimeOwner, WithoutADocumentTheMessagesAreLeftAlone) {
  ProjectLifetimeOwner owner;
  EXPECT_FALSE(owner.isOpen());
  EXPECT_EQ(owner.getProject(), nullptr);
  Message message;
  message.setData("untouched without a project");
  owner.onProjectLoad(message, message.m_oAttachment, nullptr, boost::none);
  owner.onProjectGet(message.data());
  owner.onProjectGetSubtree(message.data());
  EXPECT_EQ(message.getDataString(), "untouched without a project");
  EXPECT_FALSE(owner.saveTo("/nonexistent/x.q_p"));
}

TEST(ProjectLifetimeOwner, ANewProjectIsBuiltBeforeTheOldOneGoes) {
  ProjectLifetimeOwner owner;
  ASSERT_TRUE(owner.newNormalProject({"camera-1"}));
  Q_P_Project* first = owner.getProject();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(owner.newNormalProject(boost::optional<int>(201), boost::optional<std::string>("x.q_p")));
  EXPECT_EQ(owner.getProject()->fileName(), "x.q_p");

  Message message;
  owner.onProjectLoad(message, message.m_oAttachment, nullptr, boost::none);
  // The project record stands in vector 1 of the payload, so that vector must be selected before
  // deserialize. The values checked are those given to the second newNormalProject call, 201 and
  // "x.q_p".
  VectorAdapter base(message.data());
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ProjectArmToDspData record(vectors);
  ASSERT_TRUE(vectors.selectVector(1));
  ASSERT_TRUE(BinarySerializer::deserialize(record, vectors));
  EXPECT_EQ(record.kind, 0);
  EXPECT_TRUE(record.newProjectType && *record.newProjectType == 201);
  EXPECT_EQ(record.fileName, "x.q_p");
  EXPECT_EQ(message.tokenRouting(), E_TOKEN_ROUTING_LOAD);
  owner.close();
  EXPECT_FALSE(owner.isOpen());
}

// A load that fails, for whatever reason, keeps the document that was open.
TEST(ProjectLifetimeOwner, AProjectThatCannotBeOpenedIsAnErrorAndTheOpenOneStays) {
  ProjectLifetimeOwner owner;
  const PrivateRoots roots;
  const FileSystem& files = roots.files();
  ASSERT_TRUE(owner.newNormalProject(boost::none, std::string("running.q_p")));
  const std::vector<uint8_t> noArchive = {1, 2, 3};
  const struct {
    const char* what;
    std::function<bool()> load;
  } cases[] = {
      {"missing file", [&] { return owner.load("/nonexistent/Start.q_p", false, files); }},
      {"a folder", [&] { return owner.load(fs::temp_directory_path().string(), false, files); }},
      {"bytes that are no archive", [&] { return owner.loadFromMemory(noArchive, false); }},
  };
  // The rows share one owner, so "running.q_p" has to outlast each failure for the next row to
  // mean anything. The ASSERT on isOpen also guards the getProject() dereference after it.
  for (const auto& c : cases) {
    EXPECT_FALSE(c.load()) << c.what;
    ASSERT_TRUE(owner.isOpen()) << c.what;
    EXPECT_EQ(owner.getProject()->fileName(), "running.q_p") << c.what;
  }
}

}  // namespace
