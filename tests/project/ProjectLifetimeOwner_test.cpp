#include "project/ProjectLifetimeOwner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "MessageQueue/Message.h"
#include "environment/Environment.h"

namespace {

TEST(ProjectLifetimeOwner, StartsEmptyAndMakesNewProjects) {
  ProjectLifetimeOwner owner;
  EXPECT_EQ(owner.getProject(), nullptr);
  Message message;
  message.setData("untouched without a project");
  owner.onProjectLoad(message, message.m_oAttachment, nullptr, boost::none);
  EXPECT_EQ(message.getDataString(), "untouched without a project");

  owner.newNormalProject({"camera-1"});
  Q_P_Project* first = owner.getProject();
  ASSERT_NE(first, nullptr);
  owner.newNormalProject(boost::optional<int>(201), boost::optional<std::string>("x.q_p"));
  EXPECT_NE(owner.getProject(), nullptr);
  owner.onProjectLoad(message, message.m_oAttachment, nullptr, boost::none);
  EXPECT_EQ(message.getDataSize(), 0u);
}

TEST(ProjectLifetimeOwner, FilesThatCannotBeOpenedThrowAndLeaveNoProject) {
  ProjectLifetimeOwner owner;
  cEnvironment environment;
  owner.newNormalProject();
  EXPECT_THROW(owner.load("Start.q_p", false, environment), std::runtime_error);
  EXPECT_EQ(owner.getProject(), nullptr);
  owner.newNormalProject();
  EXPECT_THROW(owner.loadFromMemory({1, 2, 3}, false), std::runtime_error);
  EXPECT_EQ(owner.getProject(), nullptr);
  owner.newNormalProject();
  EXPECT_FALSE(owner.saveTo("/nonexistent/x.q_p"));
}

}  // namespace
