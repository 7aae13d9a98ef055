// The project change by number of the request API, against files in the card's
// projects folder (private roots): refusals go back as errors without text, a found
// file stops the run engine and goes to the evaluation side, and is remembered for
// the next start once that side took it.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "platform/archive/Archiver.h"
#include "platform/device/DeviceGlobals.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/commands/CommandHandlerFixture.h"
#include "utils/FileSystem.h"

namespace {

class LoadByNumberTest : public CommandHandlerTest {
 protected:
  void SetUp() override {
    CommandHandlerTest::SetUp();
    api = createAnonymousBoostChannel(g_exchange);
  }

  MessagePtr byNumber(uint32_t number) {
    MessagePtr m = binaryRequest(E_CMD_PROJECT_LOAD_DSP);
    m->m_stThreadMsg.u32MsgParam = number;
    return m;
  }

  // A project archive: one that cannot be opened whole stops nothing.
  void writeProject(const std::string& name) {
    ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().projectsPath()));
    Archive::Archiver writer((roots.files().projectsPath() / name).string(), "w", 0);
    ASSERT_TRUE(writer.push_back("meta.xml", std::vector<uint8_t>{'<', 'm', '/', '>'}));
    ASSERT_TRUE(writer.close());
  }

  // The request for `number` as it reaches the evaluation side, which first
  // answers the run-engine stop.
  MessagePtr loadOnTheEvaluationSide(uint32_t number) {
    while (evaluation->receiveMessageNonBlocking()) {
    }  // what an earlier answer sent on, for the browser half
    std::thread side([this] {
      MessagePtr stop = evaluation->receiveMessageBlocking();
      ASSERT_TRUE(stop);
      EXPECT_EQ(stop->m_stThreadMsg.eMsgCmd, E_CMD_RUNENGINE_STOP);
      evaluation->sendMessage(stop);
    });
    send(*api, byNumber(number));
    step();
    side.join();
    return evaluation->receiveMessageNonBlocking();
  }

  std::shared_ptr<Channel> api;
};

TEST_F(LoadByNumberTest, RefusedWithoutAFileOfThatNumber) {
  ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().projectsPath()));
  for (const char* name : {"255_high.q_p", "4_four.q_p.bak", "4_four.txt"}) {
    std::ofstream((roots.files().projectsPath() / name).string()) << "x";
  }
  for (uint32_t number : {255u, 4u, 9u}) {
    MessagePtr reply = exchange(*api, byNumber(number), *api);
    ASSERT_TRUE(reply) << number;
    EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR) << number;
    EXPECT_FALSE(evaluation->receiveMessageNonBlocking()) << number;
  }
  boost::filesystem::remove_all(roots.files().projectsPath());
}

// Opened before anything stops: a file that is no whole project leaves the
// running one and its run engine alone.
TEST_F(LoadByNumberTest, AFileThatIsNoArchiveIsRefusedBeforeTheRunEngineStops) {
  ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().projectsPath()));
  std::ofstream((roots.files().projectsPath() / "5_five.q_p").string()) << "not an archive";
  MessagePtr reply = exchange(*api, byNumber(5), *api);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());  // no stop, no load
  boost::filesystem::remove_all(roots.files().projectsPath());
}

TEST_F(LoadByNumberTest, AFoundFileStopsTheRunEngineAndGoesToTheEvaluationSide) {
  writeProject("3_three.q_p");
  CapturedLog log;
  MessagePtr load = loadOnTheEvaluationSide(3);
  EXPECT_TRUE(log.contains("Internal project change command; file to load: 3_three.q_p"));
  ASSERT_TRUE(load);
  EXPECT_EQ(load->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_LOAD_DSP);
  EXPECT_EQ(load->tokenRouting(), E_TOKEN_ROUTING_LOAD);
  EXPECT_EQ(Device::globals().u8ReadyFlag.load(), 0);
  // The answer goes on to the requester, and the device is ready again.
  load->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  send(*evaluation, std::move(load));
  step();
  MessagePtr reply = api->receiveMessageNonBlocking();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_EQ(Device::globals().u8ReadyFlag.load(), 1);
  boost::filesystem::remove_all(roots.files().projectsPath());
}

// The next start opens the file only once the evaluation side took it: a file
// it refused leaves the one remembered before.
TEST_F(LoadByNumberTest, OnlyAFileTheEvaluationSideTookIsRemembered) {
  writeProject("3_three.q_p");
  {
    EnvLockGuard lock(g_oEnvEntry);
    EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
    g_oEnvEntry.setValue("Last_Loaded_Project", "before.q_p");
  }
  const struct {
    EnumDirection answer;
    const char* remembered;
  } kCases[] = {{E_DIR_REPLY_ERROR, "before.q_p"}, {E_DIR_REPLY_OK, "3_three.q_p"}};
  for (const auto& c : kCases) {
    MessagePtr load = loadOnTheEvaluationSide(3);
    ASSERT_TRUE(load);
    EXPECT_EQ(g_oEnvEntry.getValueByName("Last_Loaded_Project"), "before.q_p");  // not yet
    load->m_stThreadMsg.eDir = c.answer;
    send(*evaluation, std::move(load));
    step();
    ASSERT_TRUE(api->receiveMessageNonBlocking());
    EXPECT_EQ(g_oEnvEntry.getValueByName("Last_Loaded_Project"), c.remembered) << c.answer;
  }
  boost::filesystem::remove_all(roots.files().projectsPath());
}

}  // namespace
