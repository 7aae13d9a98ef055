// The run engine and the message agent on their own threads, over real channels,
// with the device stand-in driven by its script. The test plays the command
// thread (channel 8) and the two TCP servers (channels 2 and 3).

#include "evaluation/cThread_RunEngine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "evaluation/cThread_MessageAgent.h"
#include "platform/device/Manager.h"
#include "platform/device/ScriptedSensor.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadManager.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/TCP/NoticeReader.h"
#include "tests/evaluation/EvaluationThreads.h"
#include "visualization/VisualizationDSPImpl.h"
#include "visualization_generated.h"

namespace {

using evaluation_test::runWord;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 2000ms) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

int drain(Channel& channel, std::string* last = nullptr) {
  int count = 0;
  while (MessagePtr m = channel.receiveMessageNonBlocking()) {
    ++count;
    if (last != nullptr) *last = m->getDataString();
  }
  return count;
}

class RunEngineThreadTest : public evaluation_test::EvaluationThreads {
 protected:
  void SetUp() override { setUpThreads("run_engine_thread", "period 5\n"); }

  NoticeReader notices{noticeSlots};  // in place of the TCP servers

  void start(bool withoutDevices = false) {
    startMessageAgentThread(threads, evaluation, *teachPlus, *dsp, *side);
    startRunEngineThread(threads, *teachPlus, *dsp, *manager, withoutDevices, *side);
  }

  // As the command thread: a project command to the evaluation side and its answer.
  MessagePtr ask(EnumMsgCmd cmd) {
    MessagePtr request = evaluation_test::forwarded(cmd);
    if (cmd == E_CMD_PROJECT_INIT_DSP_SE || cmd == E_CMD_PROJECT_LOAD) {
      evaluation_test::asNewProject(request);
    }
    command->sendMessage(request);
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
      if (MessagePtr answer = command->receiveMessageNonBlocking()) {
        // The evaluation half's node lists and packages are no answer.
        if ((answer->m_stThreadMsg.eMsgCmd & 0xF000) == 0xA000) continue;
        return answer;
      }
      std::this_thread::sleep_for(2ms);
    }
    return nullptr;
  }

};

TEST_F(RunEngineThreadTest, EvaluatesOnceTheStartUpProjectIsLoaded) {
  writeScript("period 5\nthen new-data\n");
  CapturedLog log;
  start();
  std::this_thread::sleep_for(100ms);
  const std::string lines = log.text();
  EXPECT_NE(lines.find("[E_THREAD_MESSAGE_AGENT]: Thread started"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[E_THREAD_RUN_ENGINE]: Thread started"), std::string::npos) << lines;
  EXPECT_EQ(runWord(), 0u);  // no tree yet
  EXPECT_TRUE(side->stopRunEngineAtProjectLoad.bStoppedForLoad());  // waiting for the project

  MessagePtr answer = ask(E_CMD_PROJECT_INIT_DSP_SE);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_TRUE(eventually([] { return runWord() >= 10; })) << runWord();
  EXPECT_GT(dsp->u64Ticks(), 0u);
}

TEST_F(RunEngineThreadTest, ALostSensorIsAnnouncedOnceToBothServers) {
  start();
  ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  CapturedLog log;
  writeScript("period 5\nsteps idle idle lost\n");
  ASSERT_TRUE(eventually([] { return (g_stDeviceState.load() & 0x02000004u) == 0x02000004u; }));
  std::this_thread::sleep_for(100ms);
  std::string notice;
  EXPECT_EQ(notices.drain(E_THREAD_TCP, &notice), 1);
  EXPECT_EQ(notice, "<TAVO DIR=\"ReplyOk\" CMD=\"Device_Disconnected\"/>");
  EXPECT_EQ(notices.drain(E_THREAD_TCP_MULTI, &notice), 1);
  EXPECT_EQ(notice, "<TAVO DIR=\"ReplyOk\" CMD=\"Device_Disconnected\"/>");

  writeScript("period 5\nsteps connected\n");
  ASSERT_TRUE(eventually([] { return (g_stDeviceState.load() & 0x02000004u) == 0; }));
  std::this_thread::sleep_for(50ms);
  const std::string lines = log.text();
  EXPECT_NE(lines.find("State: The device connection was lost!"), std::string::npos);
  const auto first = lines.find("State: Device reconnected.");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(lines.find("State: Device reconnected.", first + 1), std::string::npos);
}

TEST_F(RunEngineThreadTest, AQuietLossSetsTheBitsWithoutANotice) {
  start();
  ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  writeScript("period 5\nsteps 6\n");
  ASSERT_TRUE(eventually([] { return (g_stDeviceState.load() & 0x02000004u) == 0x02000004u; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(drain(*tcp), 0);
  EXPECT_EQ(drain(*readOnly), 0);
  EXPECT_EQ(notices.drain(E_THREAD_TCP), 0);
  EXPECT_EQ(notices.drain(E_THREAD_TCP_MULTI), 0);
}

TEST_F(RunEngineThreadTest, TheDataOfALoadsCycleIsDropped) {
  writeScript("period 5\nthen new-data\n");
  start();
  ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  ASSERT_TRUE(eventually([&] { return manager->u64DataResets() == 1; }));
  MessagePtr stop = ask(E_CMD_RUNENGINE_STOP);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  // Stopped: no cycle runs until the load.
  std::this_thread::sleep_for(20ms);
  const uint64_t stopped = runWord();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runWord(), stopped);
  ASSERT_TRUE(ask(E_CMD_PROJECT_LOAD));
  EXPECT_TRUE(eventually([&] { return manager->u64DataResets() == 2; }));
  EXPECT_TRUE(eventually([] { return runWord() >= 5; }));
}

class RunEnginePace : public RunEngineThreadTest, public testing::WithParamInterface<bool> {
 protected:
  // The sensor's periods pass on its manual clock, moved by the test; without
  // devices the pass waits on its channel, on the real clock.
  void SetUp() override {
    manualSensor = !GetParam();
    sensorTicker = false;
    RunEngineThreadTest::SetUp();
  }
};

// Neither an idle sensor nor a run engine without devices may spin.
TEST_P(RunEnginePace, AnIdlePassTakesASensorPeriod) {
  writeScript("period 10\nthen idle\n");
  start(GetParam());
  ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  if (GetParam()) {
    const uint64_t before = dsp->u64Ticks();
    std::this_thread::sleep_for(500ms);
    const uint64_t passes = dsp->u64Ticks() - before;
    EXPECT_GE(passes, 20u);
    EXPECT_LE(passes, 60u);
    return;
  }
  // Half a second of the sensor's clock, a period at a time: once the sensor
  // waits again, the pass of the period before is done.
  ASSERT_TRUE(sensorClock.awaitSleepers(1));
  const uint64_t before = dsp->u64Ticks();
  for (int period = 0; period < 50; ++period) {
    sensorClock.advance(10ms);
    ASSERT_TRUE(sensorClock.awaitSleepers(1)) << period;
  }
  EXPECT_EQ(dsp->u64Ticks() - before, 50u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnginePace, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutDevices" : "IdleSensor";
                         });

TEST_F(RunEngineThreadTest, WithoutDevicesTheReportAndIdentityAreStillServed) {
  writeScript("period 5\nthen new-data\narticle A-7\nserial S-9\n");
  start(true);
  ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  EXPECT_TRUE(eventually([] {
    EnvLockGuard lock(g_oEnvEntry);
    return g_oEnvEntry.getValueByName("ArticleNumber") == "A-7";
  }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runWord(), 0u);  // nothing stepped, nothing new
}

// The evaluation half inside the real threads: the test plays the browser half on
// the command channel, as its requests and the half's packages travel there.
class VisualizationThreadTest : public RunEngineThreadTest {
 protected:
  void SetUp() override {
    manualSensor = true;
    RunEngineThreadTest::SetUp();
    writeScript("period 5\nthen new-data\n");
    start();
    ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
    ASSERT_TRUE(eventually([] { return runWord() >= 3; })) << runWord();
  }

  void requestTreeData(const std::vector<std::string>& paths, bool force) {
    flatbuffers::FlatBufferBuilder fbb;
    auto list = fbb.CreateVectorOfStrings(paths);
    fbb.Finish(WebVisualization::Fbs::CreateTreeDataRequest(fbb, list, force));
    MessagePtr m = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                 E_CMD_VISUALIZATION_GET_TREE_DATA,
                                 {E_THREAD_DSP_CORE, E_THREAD_COMMAND});
    m->setData(fbb.GetBufferPointer(), fbb.GetSize());
    command->sendMessage(m);
  }

  // The requests all reach the half while the tree is held, so no tick comes
  // between them; what arrived before is dropped.
  void requestBeforeTheNextTick(const std::vector<std::vector<std::string>>& requests,
                                bool force) {
    ASSERT_TRUE(g_RunMutex.waitFor(2000));
    sent.clear();
    drain(*command);
    for (const auto& paths : requests) requestTreeData(paths, force);
    const std::set<std::string> last(requests.back().begin(), requests.back().end());
    const bool handled = eventually([&] {
      return dsp->dataWasRequested() && dsp->subscriptions() == last;
    });
    g_RunMutex.post();
    ASSERT_TRUE(handled);
  }

  // Collects what the half sent until `done`, or for a few seconds.
  template <typename Predicate>
  bool collectUntil(Predicate done, std::chrono::milliseconds limit = 3000ms) {
    return eventually([&] {
      while (MessagePtr m = command->receiveMessageNonBlocking()) sent.push_back(std::move(m));
      return done();
    }, limit);
  }
  size_t countOf(EnumMsgCmd cmd) const {
    size_t n = 0;
    for (const auto& m : sent) n += m->m_stThreadMsg.eMsgCmd == cmd ? 1 : 0;
    return n;
  }
  const WebVisualization::Fbs::TreeData* package(size_t index) const {
    for (const auto& m : sent) {
      if (m->m_stThreadMsg.eMsgCmd != E_CMD_VISUALIZATION_NODE_DATA || index-- != 0) continue;
      flatbuffers::Verifier v(m->data().data(), m->data().size());
      if (!v.VerifyBuffer<WebVisualization::Fbs::TreeData>(nullptr)) return nullptr;
      return flatbuffers::GetRoot<WebVisualization::Fbs::TreeData>(m->data().data());
    }
    return nullptr;
  }
  // A few more evaluation cycles, with their ticks.
  bool someMoreCycles() {
    const uint64_t runs = runWord() + 5;
    const uint64_t ticks = dsp->u64Ticks() + 5;
    return collectUntil([&] { return runWord() >= runs && dsp->u64Ticks() >= ticks; });
  }

  std::vector<MessagePtr> sent;
};

TEST_F(VisualizationThreadTest, TwoRequestsBeforeATickGiveOnePackageOfTheSecondSet) {
  requestBeforeTheNextTick({{"First"}, {"Second B", "Second A", "Second A"}}, false);
  ASSERT_TRUE(collectUntil([&] { return countOf(E_CMD_VISUALIZATION_NODE_DATA) >= 1; }));
  ASSERT_TRUE(someMoreCycles());
  ASSERT_EQ(countOf(E_CMD_VISUALIZATION_NODE_DATA), 1u);
  const auto* data = package(0);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->entries(), nullptr);
  std::vector<std::string> paths;
  for (const auto* entry : *data->entries()) {
    paths.push_back(entry->path()->str());
    EXPECT_TRUE(entry->not_available()) << paths.back();
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"Second A", "Second B"}));
  EXPECT_FALSE(dsp->dataWasRequested());
}

// No clock of the half decides here: without a request no cycle sends a package,
// however long; the wait only has to outlast the browser half's 3 s window.
TEST_F(VisualizationThreadTest, WithoutARequestTheCyclesSendNoPackage) {
  requestBeforeTheNextTick({{"Some Node"}}, false);
  ASSERT_TRUE(collectUntil([&] { return countOf(E_CMD_VISUALIZATION_NODE_DATA) == 1; }));
  const uint64_t runs = runWord();
  const uint64_t ticks = dsp->u64Ticks();
  // Read all along: nothing is dropped.
  const auto end = sensorClock.steadyNow() + 3500ms;
  ASSERT_TRUE(collectUntil([&] { return sensorClock.steadyNow() >= end; }));
  ASSERT_TRUE(someMoreCycles());
  EXPECT_EQ(dsp->u64Dropped(), 0u);
  EXPECT_GT(runWord(), runs + 100);
  EXPECT_GT(dsp->u64Ticks(), ticks + 100);
  EXPECT_EQ(countOf(E_CMD_VISUALIZATION_NODE_DATA), 1u);
}

TEST_F(VisualizationThreadTest, AnEmptySubscriptionSendsNothing) {
  // Forced, so the decision also rebuilds the node lists: their arrival shows the
  // request was decided on.
  requestBeforeTheNextTick({{"A Node"}, {}}, true);
  ASSERT_TRUE(collectUntil([&] { return countOf(E_CMD_VISUALIZATION_OUTPUT_DATA) >= 1; }));
  ASSERT_TRUE(someMoreCycles());
  EXPECT_EQ(countOf(E_CMD_VISUALIZATION_NODE_DATA), 0u);
  EXPECT_FALSE(dsp->dataWasRequested());
  EXPECT_FALSE(dsp->ignoreRunCounter());
}

struct StopCase {
  const char* name;
  bool loadProject;   // false: the gate stays stopped for the start-up project
  bool holdTheTree;   // someone else keeps the tree
};

class RunEngineStop : public RunEngineThreadTest, public testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    manualSide = true;
    RunEngineThreadTest::SetUp();
  }
};

TEST_P(RunEngineStop, EndsPromptly) {
  const StopCase& c = GetParam();
  start();
  if (c.loadProject) {
    ASSERT_TRUE(ask(E_CMD_PROJECT_INIT_DSP_SE));
  }
  std::this_thread::sleep_for(50ms);
  if (c.holdTheTree) {
    ASSERT_TRUE(g_RunMutex.waitFor(2000));
  }
  CapturedLog log;
  const auto begin = Clock::now();
  const auto sideBegin = sideClock.steadyNow();
  auto stop = std::async(std::launch::async, [&] { threads.stopAll(); });
  // A taken tree is waited for a second of the side's clock, which moves on here.
  while (stop.wait_for(1ms) != std::future_status::ready) sideClock.advance(10ms);
  EXPECT_LT(Clock::now() - begin, 1500ms);
  const bool leftInPlace = log.text().find("Warning: data tree still in use, left in place") != std::string::npos;
  EXPECT_EQ(leftInPlace, c.holdTheTree) << log.text();
  if (c.holdTheTree) {
    EXPECT_GE(sideClock.steadyNow() - sideBegin, 1000ms);
    g_RunMutex.post();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEngineStop,
                         testing::Values(StopCase{"AtTheClosedGate", false, false},
                                         StopCase{"WhileRunning", true, false},
                                         StopCase{"WhileTheTreeIsTaken", true, true}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return info.param.name;
                         });

}  // namespace
