// The steps of the run engine's cycle, one by one.

#include "evaluation/RunEngine.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "environment/PersistentEnvironment.h"
#include "environment/Report.h"
#include "platform/device/DeviceGlobals.h"
#include "platform/device/Manager.h"
#include "platform/device/ScriptedSensor.h"
#include "platform/idata/HelpersIDataDigitalIO.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/DataTree.h"
#include "utils/ManualEnv.h"
#include "tests/runtime/TestTree.h"
#include "platform/idata/ProcessGlobals.h"
#include "platform/idata/TeachPlusRecord.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "tests/utils/PrivateRoots.h"
#include "tests/platform/idata/CountingTcp.h"
#include "utils/FileSystem.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Drives the run engine's helper functions by hand, with no engine thread: the disconnect notice,
// the device state word, the article and serial numbers, single passes of handleIDataRun and the
// report check. HandleRunTest builds a small data tree, the channels and a manual clock, and its
// step() makes one pass whose effects are read from counters on the tree, the display and the
// proxies. ReportCheckTest adds the global report on top of the same tree and clock. Much of the
// state is process-wide, so tests set what they depend on first and put it back afterwards.
TEST(RunEngineNotice, IsTheFixedSingleEndedText) {
  MessagePtr m = createDeviceDisconnectedMsg(E_THREAD_TCP_MULTI);
  EXPECT_EQ(m->getDataString(), "<TAVO DIR=\"ReplyOk\" CMD=\"Device_Disconnected\"/>");
  EXPECT_EQ(m->getDataSize(), 47u);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(m->m_stThreadMsg.eMsgFormat, E_FORMAT_TAVO);
  EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_DEVICE_DISCONNECTED);
  EXPECT_EQ(m->destinationsSize(), 2u);
  EXPECT_EQ(m->nextDestination(), E_THREAD_TCP_MULTI);
}

// The steps build on each other, because the state word carries over from row to row. A loss adds
// 0x02000004 to the 0x00008000 already there, giving 0x02008004, and a reconnection takes exactly
// those bits away again. A repeated loss logs its line again, while a connection with no loss
// before it logs nothing.
TEST(RunEngineState, ALossIsClearedOnlyByAReconnection) {
  struct Step {
    void (*apply)();
    uint32_t word;
    const char* line;  // nullptr: none
  };
  const Step steps[] = {
      {setDeviceStateOnConnectionEstablished, 0x00008000, nullptr},  // no loss before
      {setDeviceStateOnConnectionLost, 0x02008004, "State: The device connection was lost!"},
      {setDeviceStateOnConnectionLost, 0x02008004, "State: The device connection was lost!"},
      {setDeviceStateOnConnectionEstablished, 0x00008000, "State: Device reconnected."},
      {setDeviceStateOnConnectionEstablished, 0x00008000, nullptr},
  };
  g_stDeviceState.store(0x00008000);  // another warning stays as it is
  for (const Step& step : steps) {
    // A new capture for each step, so the text holds that step's lines and the check for an empty
    // log is not disturbed by earlier rows.
    CapturedLog log;
    step.apply();
    const std::string text = log.text();
    EXPECT_EQ(g_stDeviceState.load(), step.word);
    if (step.line != nullptr) {
      EXPECT_NE(text.find(step.line), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
  resetDeviceStates();
}

// Points the scripted sensor at a file of this process through an environment variable, and
// removes both at the end. The process id in the name keeps test processes running in parallel
// from sharing a script.
class Script {
 public:
  Script() : m_path(testing::TempDir() + "run_engine_script_" + std::to_string(::getpid())) {
    ::setenv(Device::ScriptedSensor::kScriptVariable, m_path.c_str(), 1);
  }
  ~Script() {
    std::remove(m_path.c_str());
    ::unsetenv(Device::ScriptedSensor::kScriptVariable);
  }
  // Replaces the whole script. The temporary stream closes at the end of the statement, so the
  // text is in the file before the next call reads it.
  void write(const std::string& text) { std::ofstream(m_path, std::ios::trunc) << text; }

 private:
  std::string m_path;
};

// The returned string is built while the lock is still held, so callers can compare it without
// locking.
std::string envValue(const char* key) {
  EnvLockGuard lock(g_oEnvEntry);
  return g_oEnvEntry.getValueByName(key);
}

// toRead is the caller's memory between passes: it stays true while one of the two numbers is
// lacking and turns false once both are known. From then on a call leaves the stored values alone,
// so the later B-1 does not replace A-1.
TEST(RunEngineIdentity, TheFirstNumbersTheDeviceReportsAreKept) {
  evaluation_test::buildEnvironment();
  const PrivateRoots roots("run-engine");
  ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().getLocalRootDir()));
  // Sends the saved numbers to a file under the test's private root, which is read back below.
  cPersistentEnvironment::Instance().setEnvironmentFile(roots.files().flashConfigPath().string());
  Script script;
  script.write("article A-1\n");
  Device::Manager manager{Env::real()};
  bool toRead = true;
  updateArticleSerialNumber(manager, toRead);
  EXPECT_TRUE(toRead);
  script.write("article A-1\nserial S-2\n");
  updateArticleSerialNumber(manager, toRead);
  EXPECT_FALSE(toRead);
  EXPECT_EQ(envValue("ArticleNumber"), "A-1");
  EXPECT_EQ(envValue("SerialNumber"), "S-2");
  std::ifstream file(roots.files().flashConfigPath().string());
  const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("A-1"), std::string::npos);
  EXPECT_NE(saved.find("S-2"), std::string::npos);
  script.write("article B-1\nserial B-2\n");
  updateArticleSerialNumber(manager, toRead);
  EXPECT_EQ(envValue("ArticleNumber"), "A-1");
}

// One tree with an input device and one evaluation module, set up anew for each test. Tests act
// through step() and read the results from application, input, dsp and side.
class HandleRunTest : public testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    evaluation_test::openTree();
    g_exchange = std::make_shared<Exchange>();
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    teachPlus = std::make_unique<BoundedChannel>(evaluation, BOUNDED_CHANNEL_DEFAULT_SIZE);
    application = new IDataModApplication();
    input = new IDataDevInput();
    application->vAppendChild(input);
    application->vAppendChild(new IDataMod("Module Evaluation"));
    test_tree::vSet(application);
    getTPRecord()->vInit();
  }
  // The tree is taken away first, then the global pins, the TCP proxy and the exchange are reset,
  // so that the next test does not start with this one's values.
  void TearDown() override {
    test_tree::vSet(nullptr);
    getTPRecord()->vInit();
    Device::globals().u8ReadyPinAfterConnect.store(0);
    Device::globals().u8ReadyPinOnOutput.store(0);
    IDataDevComTcpIp::vSetProxy(nullptr);
    g_exchange.reset();
  }

  // One pass of the cycle on the calling thread. Where the pass pauses on the manual clock, the
  // caller has to run it on another thread and advance the clock itself.
  void step(bool newData, bool idle = false, bool connectionChanged = false,
            bool outputReady = false) {
    handleIDataRun(newData, idle, connectionChanged, outputReady, *teachPlus, dsp,
                   tcpCheck, 100, stopping, side);
  }

  std::shared_ptr<Channel> evaluation;
  std::unique_ptr<BoundedChannel> teachPlus;
  const SteadyMsClock dspClock;  // the program's: the lists' pauses pass in real time
  WebVisualization::VisualizationDSPImpl dsp{nullptr, dspClock};
  IDataModApplication* application = nullptr;
  IDataDevInput* input = nullptr;
  TcpClientsCheck tcpCheck;
  std::atomic<bool> stopping{false};
  // The cycle's pauses and intervals run on it.
  ManualEnv clock;
  // Declared after clock because it is built from it: members are constructed in declaration order
  // and destroyed in reverse, so the clock outlives the side.
  EvaluationSide side{clock};
};

TEST_F(HandleRunTest, NewDataIsEvaluatedAndShown) {
  // The counter is shared by the whole process, so the test compares with its value beforehand
  // instead of with a fixed number.
  const uint64_t clears = HelpersIDataDigitalIO::u64ProcessPinClears();
  step(true);
  EXPECT_EQ(application->u64GetRunWord(), 1u);
  EXPECT_EQ(HelpersIDataDigitalIO::u64ProcessPinClears(), clears + 1);
  EXPECT_EQ(dsp.u64Ticks(), 1u);
  step(false);  // nothing new: shown, not run
  EXPECT_EQ(application->u64GetRunWord(), 1u);
  EXPECT_EQ(dsp.u64Ticks(), 2u);
}

// The message agent sleeps until told: a run whose evaluation marked output wakes
// it, a run that marked none does not.
TEST_F(HandleRunTest, ARunWithOutputWakesTheMessageAgent) {
  // Polls with a timeout of 0, so it answers at once, and reads nothing from the descriptor, so
  // asking does not use up a wake.
  auto woken = [this] {
    pollfd p{side.agentWake.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  };
  globals().u32OutputChanged.store(0);
  step(true);
  EXPECT_FALSE(woken());
  globals().u32OutputChanged.store(1);  // as an evaluation with output does
  step(false);
  EXPECT_FALSE(woken());  // no run
  // The mark set above is still there, since the pass without new data did not act on it. This run
  // finds it and wakes the agent.
  step(true);
  EXPECT_TRUE(woken());
  globals().u32OutputChanged.store(0);
}

// A load that did not stop the run engine replaced the tree after its gate.
TEST_F(HandleRunTest, DataOfTheProjectBeforeALoadIsNotEvaluated) {
  side.bIsProjectLoadAction.store(true);
  step(true);
  EXPECT_EQ(application->u64GetRunWord(), 0u);
  EXPECT_TRUE(side.bIsProjectLoadAction.load());  // the next cycle drops the devices' data
  side.bIsProjectLoadAction.store(false);
  step(true);
  EXPECT_EQ(application->u64GetRunWord(), 1u);
}

// Just the requested state leads to a run, which moves the capture on to done and the transfer to
// stamped. While a capture is running or done, new data leaves the tree and both states untouched,
// so a recorded run is not overwritten before it is handled.
TEST_F(HandleRunTest, ARecordingRunsOnlyTheRunItAskedFor) {
  struct Case {
    uint32_t capture;
    uint64_t runs;
    uint32_t captureAfter;
    uint32_t transferAfter;
  };
  const Case cases[] = {
      {cTeachPlusRecord::kCaptureRequested, 1, cTeachPlusRecord::kCaptureDone,
       cTeachPlusRecord::kTransferStamped},
      {cTeachPlusRecord::kCaptureRunning, 0, cTeachPlusRecord::kCaptureRunning, 0},
      {cTeachPlusRecord::kCaptureDone, 0, cTeachPlusRecord::kCaptureDone, 0},
  };
  for (const Case& c : cases) {
    // The run word keeps counting across the cases, so each case is judged by the difference.
    const uint64_t before = application->u64GetRunWord();
    // Clears the stamped transfer state of the case before; otherwise the expected 0 of the later
    // cases could not hold.
    getTPRecord()->vInit();
    getTPRecord()->captureState.store(c.capture);
    step(true);
    EXPECT_EQ(application->u64GetRunWord() - before, c.runs) << c.capture;
    EXPECT_EQ(getTPRecord()->captureState.load(), c.captureAfter) << c.capture;
    EXPECT_EQ(getTPRecord()->transferState.load(), c.transferAfter) << c.capture;
  }
}

// The capture must leave the requested state even when there is nothing to run, or whoever waits
// for the recording would wait on.
TEST_F(HandleRunTest, ARecordingWithoutATreeStillAdvances) {
  test_tree::vSet(nullptr);
  getTPRecord()->captureState.store(cTeachPlusRecord::kCaptureRequested);
  step(true);
  EXPECT_EQ(getTPRecord()->captureState.load(), cTeachPlusRecord::kCaptureDone);
  EXPECT_EQ(getTPRecord()->transferState.load(), cTeachPlusRecord::kTransferStamped);
  EXPECT_EQ(dsp.u64Ticks(), 0u);  // nothing to show
}

TEST_F(HandleRunTest, AConnectionChangeUpdatesTheDeviceAndSetsTheReadyPins) {
  // With this setting at 0 the pass neither raises the pins nor pauses, so it can run on the
  // test's own thread.
  Device::globals().u8ReadyPinAfterConnect.store(0);
  step(false, false, true);
  EXPECT_EQ(input->u64Updates(), 1u);
  EXPECT_FALSE(HelpersIDataDigitalIO::bOutputReadyPins());
  Device::globals().u8ReadyPinAfterConnect.store(1);
  // Needs its own thread, because the pass sleeps on the manual clock until the test advances it.
  // Waiting for the sleeper first makes sure the pause has begun before time moves.
  std::thread connected([this] { step(false, false, true); });
  // The pin settles for 200 ms of the side's clock before the tree is taken.
  ASSERT_TRUE(clock.awaitSleepers(1));
  clock.advance(199ms);
  EXPECT_EQ(clock.sleepers(), 1);
  // Still the count of the first pass: the device update comes after the pause.
  EXPECT_EQ(input->u64Updates(), 1u);
  clock.advance(1ms);
  connected.join();
  EXPECT_EQ(input->u64Updates(), 2u);
  EXPECT_TRUE(HelpersIDataDigitalIO::bOutputReadyPins());
  // With this setting at 0, a pass that reports output ready takes the raised pins down again.
  Device::globals().u8ReadyPinOnOutput.store(0);
  step(false, false, false, true);
  EXPECT_FALSE(HelpersIDataDigitalIO::bOutputReadyPins());
  EXPECT_EQ(application->u64GetRunWord(), 0u);
}

TEST_F(HandleRunTest, TheTcpOutputChecksItsClientsTenTimesASecondAtMost) {
  auto tcp = std::make_shared<CountingTcp>();
  IDataDevComTcpIp::vSetProxy(tcp);
  step(false);
  EXPECT_EQ(tcp->checks, 0);  // a tree without TCP output
  application->vAppendChild(new IDataDevComTcpIp());
  // Without this mark the pass could go on with what it found out about the earlier tree, which
  // had no TCP output.
  g_oDataTree.vChanged();  // as the command that adds a node marks it
  // Sets the last check back to the clock's zero point, so the first pass below is due.
  tcpCheck.last = {};
  // Five passes at the same instant give one check. The next follows when 100 ms have gone by:
  // none after 99, one after 1 more.
  for (int i = 0; i < 5; ++i) step(false, true);
  EXPECT_EQ(tcp->checks, 1);
  clock.advance(99ms);
  step(false, true);
  EXPECT_EQ(tcp->checks, 1);
  clock.advance(1ms);
  step(false, true);
  EXPECT_EQ(tcp->checks, 2);
  // A new tree without one: no more checks.
  application = new IDataModApplication();
  test_tree::vSet(application);
  // More than the 100 ms between checks, so the count stays at 2 because the output is gone and
  // not because it is too early.
  clock.advance(110ms);
  step(false, true);
  EXPECT_EQ(tcp->checks, 2);
}

// The test thread keeps the tree until after the join, so a pass that insisted on the tree would
// hang here. It must end without a run whether it sees the stop before or during its wait.
TEST_F(HandleRunTest, AStoppingRunEngineDoesNotWaitForTheTree) {
  ePendOnIDataSemaphore();  // someone else holds it
  std::thread runner([&] { step(true); });
  stopping.store(true);
  runner.join();  // ends while the tree is still held
  EXPECT_EQ(application->u64GetRunWord(), 0u);
  vReleaseIDataSemaphore();
}

TEST_F(HandleRunTest, TheRegistryReloadRefreshesTheInputDevice) {
  Device::Manager manager{Env::real()};
  // The scoped connection drops the handler at the end of the test.
  boost::signals2::scoped_connection connection =
      manager.registryReloaded().connect(&refreshIdentifiersOnDeviceRegistryReload);
  // Nothing creates this path here: the reload still succeeds and still signals.
  manager.setDeviceRegistryPath(testing::TempDir() + "no-registry-here");
  ASSERT_TRUE(manager.reloadDeviceRegistry());
  EXPECT_EQ(input->u64IdentifierRefreshes(), 1u);
}

// Adds a known state of the global report, disabled and with an interval of 100 ms, to the tree
// and clock of the base fixture.
class ReportCheckTest : public HandleRunTest {
 protected:
  void SetUp() override {
    HandleRunTest::SetUp();
    ReportLock lock;
    g_oReport.m_bEnabled = false;
    g_oReport.m_bNewData = false;
    g_oReport.m_bProcessTime = true;
    g_oReport.m_s32Interval = 100;
  }
  void TearDown() override {
    ReportLock lock;
    g_oReport.m_bEnabled = false;
    g_oReport.m_bProcessTime = false;
    g_oReport.m_s32Interval = 100;
    HandleRunTest::TearDown();
  }
  // Reads and clears the flag under one lock, so a later call tells whether a refresh came since
  // this one.
  bool takeNewData() {
    ReportLock lock;
    const bool fresh = g_oReport.m_bNewData;
    g_oReport.m_bNewData = false;
    return fresh;
  }
  bool check() { return checkIfReportHasToBeSent(last, interval, manager, clock); }

  Device::Manager manager{Env::real()};
  RunEngineClock::time_point last{};
  // Differs from the report's 100 on purpose: a change to 100 shows that the check took over the
  // report's interval.
  int32_t interval = 500;
};

TEST_F(ReportCheckTest, AnInactiveReportOnlyTakesTheInterval) {
  EXPECT_FALSE(check());
  EXPECT_EQ(interval, 100);
  EXPECT_FALSE(takeNewData());
}

TEST_F(ReportCheckTest, AnActiveReportIsRefreshedAtItsInterval) {
  {
    // The lock lives in a block of its own, so it is released before the pass and the check, which
    // work on the report themselves.
    ReportLock lock;
    g_oReport.m_bEnabled = true;
  }
  step(true);  // a run, so the module times have values
  EXPECT_TRUE(check());  // the message agent is to be woken
  EXPECT_TRUE(takeNewData());
  {
    ReportLock lock;
    ASSERT_FALSE(g_oReport.m_vecProcessTime.empty());
    EXPECT_EQ(g_oReport.m_vecProcessTime.front().m_strModulePath, "Module Evaluation");
  }
  EXPECT_FALSE(check());
  EXPECT_FALSE(takeNewData());  // too soon
  clock.advance(99ms);  // the report's interval, 100 ms, taken by the first check
  EXPECT_FALSE(check());
  EXPECT_FALSE(takeNewData());
  clock.advance(1ms);
  EXPECT_TRUE(check());
  EXPECT_TRUE(takeNewData());
  {
    ReportLock lock;
    g_oReport.m_s32Interval = 0;
  }
  // The check still holds the old interval of 100 ms, so this lets it pass once. That check takes
  // over the 0, and the following ones refresh with the clock standing still.
  clock.advance(100ms);
  for (int i = 0; i < 3; ++i) {
    check();
    EXPECT_TRUE(takeNewData()) << i;  // interval 0: every pass
  }
}

// A refresh never waits for the tree with the report held: while another holds
// the tree (a load) the check gives up at once, and the report stays free for a
// client's disconnection; the next pass refreshes once the tree is back.
TEST_F(ReportCheckTest, ABusyTreePutsTheRefreshOffWithoutHoldingTheReport) {
  {
    ReportLock lock;
    g_oReport.m_bEnabled = true;
  }
  ePendOnIDataSemaphore();
  // Called on the thread that holds the tree, so the check has to return without waiting.
  EXPECT_FALSE(check());
  EXPECT_FALSE(takeNewData());
  vReleaseIDataSemaphore();
  // The clock has not moved since the failed attempt: a refresh that was put off does not count as
  // done and does not start the interval anew.
  EXPECT_TRUE(check());
  EXPECT_TRUE(takeNewData());
}

}  // namespace
