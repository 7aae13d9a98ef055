// The dispatcher and the small groups: device (misc), production, configuration
// and visualization.

#include "evaluation/CommandAgent.h"

#include <gtest/gtest.h>

#include "evaluation/EvaluationAccess.h"
#include "environment/Report.h"
#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/ProcessGlobals.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/evaluation/AgentFixture.h"
#include "tests/platform/device/ScriptedManager.h"
#include "tests/runtime/TestTree.h"

namespace {

using evaluation_test::forwarded;
using evaluation_test::notice;

class CommandAgentTest : public AgentFixture {
 protected:
  // The report settings and the device states are globals of the process, so they are put back
  // before each test. The interval of 100 and the port of 0 are relied on later: refused starts
  // must leave the 100 alone, and a start without a port must find none kept.
  void SetUp() override {
    AgentFixture::SetUp();
    resetDeviceStates();
    ReportLock lock;
    g_oReport.m_bEnabled = false;
    g_oReport.m_bIoState = g_oReport.m_bProcessTime = g_oReport.m_bMemConsumption = false;
    g_oReport.m_s32Interval = 100;
    g_oReport.m_s32UdpPort = 0;
  }
};

struct Simple {
  EnumMsgCmd cmd;
  EnumDirection dir;
  eTCP_RESULT result;
  const char* payload;  // nullptr: not checked
};

// Commands answered without a tree or any setting.
TEST_F(CommandAgentTest, AnswersTheSimpleCommands) {
  const Simple cases[] = {
      {E_CMD_TEST_VS, E_DIR_REPLY_OK, E_TCP_OK, nullptr},
      {E_CMD_ABORT, E_DIR_REPLY_ERROR, E_TCP_EXECUTION, nullptr},  // no tree
      {E_CMD_OPTIC_TYPE, E_DIR_REPLY_OK, E_TCP_OK, "Standard"},
      {E_CMD_REBOOT, E_DIR_REPLY_ERROR, E_TCP_EXECUTION, nullptr},  // the command side's
      {E_CMD_PRODUCTION_GET_TEMPERATURE, E_DIR_REPLY_OK, E_TCP_OK, "42"},
      {E_CMD_PRODUCTION_FL_RESET, E_DIR_REPLY_ERROR, E_TCP_EXECUTION, nullptr},
      {E_CMD_IDENTIFICATION_GET, E_DIR_REPLY_ERROR, E_TCP_EXECUTION, nullptr},
      {E_CMD_CONFIGURATION_SET, E_DIR_REPLY_ERROR, E_TCP_EXECUTION, nullptr},
  };
  // Each check streams the command's name, because a failing line in a loop would not tell which
  // case it belongs to.
  for (const Simple& c : cases) {
    MessagePtr m = forwarded(c.cmd);
    EXPECT_EQ(run(m), c.result) << toStringECmd(c.cmd);
    EXPECT_EQ(m->m_stThreadMsg.eDir, c.dir) << toStringECmd(c.cmd);
    if (c.payload != nullptr) {
      EXPECT_EQ(m->getDataString(), c.payload) << toStringECmd(c.cmd);
    }
  }
}

TEST_F(CommandAgentTest, AnotherGroupIsUnknownAndKeepsItsDirection) {
  // Raw numbers cast to the enum, with 6, 7, B and F as their top hex digit. The refusal shows in
  // the result alone: the direction is not turned into an error reply.
  for (uint32_t cmd : {0x6000u, 0x7001u, 0xB000u, 0xF123u}) {
    MessagePtr m = forwarded(static_cast<EnumMsgCmd>(cmd));
    EXPECT_EQ(run(m), E_TCP_UNKNOWN_COMMAND);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REQUEST);
  }
}

TEST_F(CommandAgentTest, TheOpticTypeFollowsTheOpticsFlag) {
  // The flag is global to the process and must go back to 0 at the end, as the simple commands
  // expect "Standard". The checks between are EXPECT and not ASSERT, so a failure does not skip
  // that reset.
  globals().u8OpticCMount.store(1);
  MessagePtr m = forwarded(E_CMD_OPTIC_TYPE);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->getDataString(), "C-Mount");
  globals().u8OpticCMount.store(0);
}

TEST_F(CommandAgentTest, AbortAsksTheTreeToStop) {
  // The tree makes the difference: without one the same command answers E_TCP_EXECUTION.
  test_tree::vSet(new IDataModApplication());
  MessagePtr m = forwarded(E_CMD_ABORT);
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_TRUE(test_tree::root()->bAbortRequested());
}

TEST_F(CommandAgentTest, TheStateSetGivesBothWordsTheSameValue) {
  MessagePtr m = notice(E_CMD_STATE_SET_SE);
  // All 32 bits are asked for, but only those in 0x00025181 arrive, the same in both words. The
  // full pattern shows at once which bits the command lets through.
  m->m_stThreadMsg.u32MsgParam = 0xFFFFFFFF;
  EXPECT_EQ(run(m), E_TCP_OK);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(g_stDeviceState.load(), 0x00025181u);
  EXPECT_EQ(g_stTempDeviceState.load(), 0x00025181u);
}

// No run follows a trigger no device took: the next read is not made to wait
// for one, and a wait an earlier trigger asked for stays as it was.
TEST_F(CommandAgentTest, ATriggerNoDeviceTakesIsNotAvailableAndAsksForNoWait) {
  test_tree::vSet(new IDataModApplication());
  test_tree::root()->vRun(IData::kRunModeNormal);
  // Both starting values are needed. With false alone a handler that cleared the wait would pass,
  // and with true alone one that set it would. The 7 is a marker that a stray write of the run
  // counter would replace.
  for (bool armed : {false, true}) {
    side.validState.preferNewData = armed;
    side.validState.triggerRunCounter = 7;
    MessagePtr m = forwarded(E_CMD_TRIGGER, " NAME=\"cam\"");
    EXPECT_EQ(run(m), E_TCP_DEVICE_NOT_AVAILABLE);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
    EXPECT_EQ(side.validState.preferNewData, armed);
    EXPECT_EQ(side.validState.triggerRunCounter, 7u);
  }
}

// With a sensor the trigger is taken: the next device step delivers a frame,
// and the next read waits for the run after the counter noted here.
TEST_F(CommandAgentTest, ATriggerTheSensorTakesAnswersOk) {
  ScriptedManager sensor("period 1\nthen idle\n");
  Device::Manager& manager = sensor.manager();
  test_tree::vSet(DefaultTree::poBuild());
  // Two runs bring the run counter to 2, the value each trigger has to note below.
  test_tree::root()->vRun(IData::kRunModeNormal);
  test_tree::root()->vRun(IData::kRunModeNormal);
  for (const char* attributes : {"", " NAME=\"Device Input\" SELECTOR=\"FrameStart\""}) {
    // Cleared in each pass, so the flag seen afterwards comes from this trigger and not from the
    // one before.
    side.validState.preferNewData = false;
    MessagePtr m = forwarded(E_CMD_TRIGGER, attributes);
    EXPECT_EQ(run(m), E_TCP_OK) << attributes;
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
    EXPECT_TRUE(side.validState.preferNewData);
    // Still 2 in the second pass, because stepping the devices does not run the tree.
    EXPECT_EQ(side.validState.triggerRunCounter, 2u);
    // One trigger gives one frame: the first step delivers it and the second is idle. The idle
    // step also leaves nothing over for the next pass.
    EXPECT_EQ(manager.stepDevices(), Device::StepCodes::kNewData);
    EXPECT_EQ(manager.stepDevices(), Device::StepCodes::kIdle);
  }
  // A name that fits no device must not fall back to the sensor present. The idle step after it
  // proves that no frame was asked for.
  MessagePtr other = forwarded(E_CMD_TRIGGER, " NAME=\"Other Camera\"");
  EXPECT_EQ(run(other), E_TCP_DEVICE_NOT_AVAILABLE);
  EXPECT_EQ(manager.stepDevices(), Device::StepCodes::kIdle);
}

TEST_F(CommandAgentTest, TheRunEngineStopHoldsTheGateAndASecondReturnsAtOnce) {
  // The gate is released first, so the first pass really has to stop the engine. The second pass
  // finds it already held; since both run on this thread, a stop that waited for the gate would
  // hang here.
  side.stopRunEngineAtProjectLoad.releaseAfterLoad();
  for (int i = 0; i < 2; ++i) {
    MessagePtr m = forwarded(E_CMD_RUNENGINE_STOP);
    // A new capture in each pass, so the second stop must write the line itself and cannot pass on
    // the first one's.
    CapturedLog log;
    EXPECT_EQ(run(m), E_TCP_OK);
    EXPECT_TRUE(log.contains("Run Engine stopped because of project load"));
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
    EXPECT_TRUE(side.stopRunEngineAtProjectLoad.bStoppedForLoad());
  }
}

TEST_F(CommandAgentTest, TheVisualizationGroupGoesToTheEvaluationHalf) {
  MessagePtr m = forwarded(E_CMD_VISUALIZATION_GET_TREE_DATA);
  EXPECT_EQ(run(m), E_TCP_OK);
  // The evaluation half answers from the run engine's cycle; the request ends here.
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  // This request also returns E_TCP_OK, but its direction stays a request where the tree data
  // became single ended. The result alone does not tell the two apart, so both are checked.
  MessagePtr other = forwarded(E_CMD_VISUALIZATION_GET_USER_IMAGE);
  EXPECT_EQ(run(other), E_TCP_OK);
  EXPECT_EQ(other->m_stThreadMsg.eDir, E_DIR_REQUEST);
}

// --- Report stream.

MessagePtr reportStart(const std::string& attributes, uint32_t requesterIp) {
  // The requester's address travels in the thread message and not among the attributes. A start
  // takes the stream's target from there.
  MessagePtr m = forwarded(E_CMD_REPORT_START, attributes);
  m->m_stThreadMsg.u32ReportIp = requesterIp;
  return m;
}

// From the low byte up the value reads 0x7F, 0x00, 0x00, 0x01. On a little-endian machine that is
// the byte order in memory which gives 127.0.0.1.
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

TEST_F(CommandAgentTest, AReportStartTakesTheGivenSettingsAndTheRequester) {
  MessagePtr m = reportStart(
      " UDP_PORT=\"40000\" INTERVAL=\"200\" MEM_CONSUMPTION=\"true\" IO_STATE=\"TRUE\"", kLoopback);
  CapturedLog log;
  EXPECT_EQ(run(m), E_TCP_OK);
  const std::string lines = log.text();
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  // Taken only after the command has run, then held to the end so that the fields are read as one
  // consistent set.
  ReportLock lock;
  EXPECT_TRUE(g_oReport.m_bEnabled);
  EXPECT_EQ(g_oReport.m_s32UdpPort, 40000);
  EXPECT_EQ(g_oReport.m_s32Interval, 200);
  EXPECT_TRUE(g_oReport.m_bMemConsumption);
  EXPECT_FALSE(g_oReport.m_bIoState);  // only the exact text "true" switches it on
  // PROCESS_TIME was not given at all, and a missing switch counts as off.
  EXPECT_FALSE(g_oReport.m_bProcessTime);
  EXPECT_EQ(g_oReport.m_strIpAddrDst, "127.0.0.1");
  EXPECT_EQ(g_oReport.m_u32IpAddrDst, kLoopback);
  EnvLockGuard env(g_oEnvEntry);
  // The sender's side of the report comes from the environment, while the target comes from the
  // message.
  EXPECT_EQ(g_oReport.m_strDeviceName, g_oEnvEntry.getValueByName("DeviceName"));
  EXPECT_EQ(g_oReport.m_strIpAddrSrc, g_oEnvEntry.getValueByName("ipaddr"));
  EXPECT_EQ(g_oReport.m_strEthAddrSrc, g_oEnvEntry.getValueByName("ethaddr"));
  EXPECT_NE(lines.find("Starting UDP report. The target IP address is: 127.0.0.1"),
            std::string::npos);
}

TEST_F(CommandAgentTest, AStopKeepsIntervalAndPortForTheNextStart) {
  MessagePtr start = reportStart(" UDP_PORT=\"40000\" INTERVAL=\"200\"", kLoopback);
  ASSERT_EQ(run(start), E_TCP_OK);
  MessagePtr stop = forwarded(E_CMD_REPORT_STOP);
  EXPECT_EQ(run(stop), E_TCP_OK);
  {
    // The inner block drops the lock before the next start runs, as that start changes the same
    // settings.
    ReportLock lock;
    EXPECT_FALSE(g_oReport.m_bEnabled);
  }
  // Neither port nor interval is named here. The 40000 and 200 checked below can only come from
  // the first start, since SetUp left 0 and 100.
  MessagePtr again = reportStart(" PROCESS_TIME=\"true\"", kLoopback);
  EXPECT_EQ(run(again), E_TCP_OK);
  ReportLock lock;
  EXPECT_TRUE(g_oReport.m_bEnabled);
  EXPECT_EQ(g_oReport.m_s32UdpPort, 40000);
  EXPECT_EQ(g_oReport.m_s32Interval, 200);
  EXPECT_TRUE(g_oReport.m_bProcessTime);
}

// A stream must go where it was asked to; nothing changes on a bad setting.
TEST_F(CommandAgentTest, AReportStartWithBadSettingsIsRefused) {
  // The first case fails only because SetUp set the port to 0; after an earlier good start the
  // same text would be accepted. 70000 is beyond 65535, the highest UDP port. The last two have a
  // good port, so it is the interval that refuses them.
  const char* cases[] = {
      "",  // no port, ever
      " UDP_PORT=\"0\"",
      " UDP_PORT=\"70000\"",
      " UDP_PORT=\"port\"",
      " UDP_PORT=\"40000\" INTERVAL=\"-5\"",
      " UDP_PORT=\"40000\" INTERVAL=\"soon\"",
  };
  for (const char* attributes : cases) {
    MessagePtr m = reportStart(attributes, kLoopback);
    EXPECT_EQ(run(m), E_TCP_WRONG_PARAMETER) << attributes;
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
    ReportLock lock;
    EXPECT_FALSE(g_oReport.m_bEnabled) << attributes;
    EXPECT_EQ(g_oReport.m_s32Interval, 100) << attributes;
  }
  // Text that cannot be parsed is an execution error, told apart from a setting that was read and
  // found wrong.
  MessagePtr unparsed = reportStart("", kLoopback);
  unparsed->setData("no header");
  EXPECT_EQ(run(unparsed), E_TCP_EXECUTION);
}

}  // namespace
