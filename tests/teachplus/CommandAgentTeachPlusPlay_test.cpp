#include "teachplus/CommandAgentTeachPlusPlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "MessageQueue/Message.h"
#include "platform/idata/IData.h"
#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/InputCollectionBase.h"
#include "project/GuardedProjectOwner.h"
#include "project/TransferRecords.h"
#include "runtime/GlobalSemaphores.h"
#include "tests/platform/idata/LevelCollection.h"
#include "tests/runtime/TestTree.h"
#include "utils/ManualEnv.h"

namespace {

using namespace std::chrono_literals;

// Records whose delivery takes `perRecord` of the clock, as a slow device's would.
class TimedLevels : public LevelCollection {
 public:
  TimedLevels(ManualEnv& clock, const std::vector<int>& levels) : LevelCollection(levels), m_oClock(clock) {}
  Image getImage(uint32_t index) override {
    m_oClock.advance(perRecord.load());
    return LevelCollection::getImage(index);
  }
  std::atomic<std::chrono::milliseconds> perRecord{0ms};

 private:
  ManualEnv& m_oClock;
};

void vFill(Message& m, EnumMsgCmd cmd, const RunFastData& data) {
  m.m_stThreadMsg.eMsgCmd = cmd;
  serializeToMessage(data, m);
}

// A record is played with the chunk settings of the project the agent was
// handed; without an owner, a project or such a record there are none.
TEST(CommandAgentTeachPlusPlay, ChunkSettingsComeFromTheOwnerItWasHanded) {
  using Pairs = CommandAgentTeachPlusPlay::ChunkPairs;
  GuardedProjectOwner owner;
  {
    ProjectOwnerLock o(owner);
    ASSERT_TRUE(o->newNormalProject());
    TeachPlusFilter source(nullptr);
    TeachPlusFilter::ChunkData chunk{"ctrl", {{"gain", "7"}, {"expo", "3"}}};
    source.addRecord("cam", 0, "cam/0000000000.bmp", ImagePclType::IMAGE, chunk);
    std::vector<uint8_t> xml;
    source.toXmlData(xml);
    o->filter().fromXmlData(xml);
  }
  CommandAgentTeachPlusPlay withOwner(Env::real(), &owner);
  CommandAgentTeachPlusPlay withoutOwner{Env::real()};
  const struct {
    CommandAgentTeachPlusPlay* agent;
    int record;
    Pairs expected;
  } rows[] = {
      {&withOwner, 0, {{"gain", "7"}, {"expo", "3"}}},
      {&withOwner, 1, {}},
      {&withOwner, -1, {}},
      {&withoutOwner, 0, {}},
  };
  for (const auto& row : rows) {
    Pairs pairs{{"stale", "1"}};
    row.agent->getChunkData(row.record, pairs);
    EXPECT_EQ(pairs, row.expected) << row.record;
  }
  ProjectOwnerLock(owner)->close();
  Pairs pairs{{"stale", "1"}};
  withOwner.getChunkData(0, pairs);
  EXPECT_TRUE(pairs.empty());
}

TEST(CommandAgentTeachPlusPlay, StopAndUnknownCommands) {
  CommandAgentTeachPlusPlay agent{Env::real()};
  agent.m_bArmed.store(true);
  Message stop;
  stop.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP;
  EXPECT_EQ(agent.Execute(stop), E_TCP_OK);
  EXPECT_EQ(stop.m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  EXPECT_FALSE(agent.m_bArmed.load());
  Message m;
  m.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_GET_FILE;
  EXPECT_EQ(agent.Execute(m), E_TCP_UNKNOWN_COMMAND);
  EXPECT_EQ(m.m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  // A payload that is no record is refused, never read past its end.
  Message broken;
  broken.m_stThreadMsg.eMsgCmd = E_CMD_TEACH_PLUS_ARM_AND_RUN;
  broken.setData(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(agent.Execute(broken), E_TCP_WRONG_PARAMETER);
  EXPECT_FALSE(agent.m_bArmed.load());
}

class FastRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree is free: exactly one unit.
    while (g_RunMutex.waitFor(0)) {
    }
    g_RunMutex.post();
    IData::setDeviceManager(manager);
    IData::setTeachPlusPlayMode(true);
    test_tree::vSet(DefaultTree::poBuild({"cam-1"}));
    input = HelpersIData::poGetModInputDevice(test_tree::root());
    level = dynamic_cast<IDataBasicInt*>(test_tree::root()->poGetIDataByPath(kLevel));
    ASSERT_NE(level, nullptr);
    level->setMinimum(10);
    level->setMaximum(20);
    input->setInputCollection(new InputCollectionBase(collection, false));
    ASSERT_TRUE(input->connectToDevice("cam-1", true));
  }
  void TearDown() override {
    test_tree::vSet(nullptr);
    IData::setTeachPlusPlayMode(false);
    IData::m_manager = nullptr;
  }
  eTCP_RESULT send(EnumMsgCmd cmd, const RunFastData& data) {
    Message m;
    vFill(m, cmd, data);
    return agent.Execute(m);
  }
  const uint8_t* shownPixels() const {
    auto* image = dynamic_cast<IDataImage*>(input->data());
    return image->poIterateImageChannelChilds(nullptr)->pu8GetImgPointer();
  }

  static constexpr const char* kLevel = "Module Application.Device Input.Image.Grey Level";
  Device::Manager manager{Env::real()};
  // The playback's clock: it stands still unless a record's delivery moves it.
  ManualEnv clock;
  // In range (10..20), out of range, unreadable, in range, out of range.
  std::shared_ptr<TimedLevels> collection = std::make_shared<TimedLevels>(clock, std::vector<int>{15, 40, -1, 12, 5});
  IDataDevInput* input = nullptr;
  IDataBasicInt* level = nullptr;
  CommandAgentTeachPlusPlay agent{clock};
};

// Each record's result comes from evaluating that record: 1 in range, 2 out of
// range, 3 for a record its device could not deliver; the run goes on past it.
TEST_F(FastRun, EachRecordIsDeliveredAndJudgedOnItsOwnSample) {
  RunFastData data;
  data.linkResult = kLevel;
  EXPECT_EQ(send(E_CMD_TEACH_PLUS_ARM_AND_RUN, data), E_TCP_OK);
  EXPECT_FALSE(agent.m_bArmed.load());  // no positions: nothing to play

  data.positions = {4, 1, 0, 2, 3};
  data.chunkData.resize(4);
  data.chunkData[3].pairs.push_back({"Gain", "7"});
  EXPECT_EQ(send(E_CMD_TEACH_PLUS_ARM_AND_RUN, data), E_TCP_OK);
  EXPECT_TRUE(agent.m_bArmed.load());
  EXPECT_TRUE(agent.armAndRunFastRunEngine());
  EXPECT_FALSE(agent.m_bArmed.load());
  EXPECT_EQ(agent.m_oResults,
            (std::map<uint32_t, uint32_t>{{0, 1}, {1, 2}, {2, 3}, {3, 1}, {4, 2}}));
  // The last record played is the one the device shows, with its chunk settings.
  EXPECT_EQ(HelpersIData::getInputCollection(test_tree::root())->getSelected(), 3);
  EXPECT_EQ(level->value(), 12);
  EXPECT_EQ(input->chunkData(), (IDataDevInput::ChunkPairs{{"Gain", "7"}}));
}

// Load image delivers exactly its record, in any order, and keeps only its result.
// The run engine rests 1 ms of the playback's clock whenever the playback has run
// 2 s past its last rest: with 1 s per record, after records 1, 2, 4 and 6 of six
// (each rest moves the clock by its 1 ms too).
TEST_F(FastRun, PlaybackRestsOnItsOwnClock) {
  collection->perRecord = 1000ms;
  RunFastData data;
  data.linkResult = kLevel;
  data.positions = {0, 3, 0, 3, 0, 3};
  ASSERT_EQ(send(E_CMD_TEACH_PLUS_ARM_AND_RUN, data), E_TCP_OK);
  std::atomic<bool> done{false};
  std::thread play([this, &done] {
    agent.armAndRunFastRunEngine();
    done.store(true);
  });
  int rests = 0;
  while (!done.load()) {
    if (!clock.awaitSleepers(1, 20ms)) continue;
    ++rests;
    clock.advance(999us);
    EXPECT_EQ(clock.sleepers(), 1);  // a rest lasts its whole millisecond
    clock.advance(1us);
  }
  play.join();
  EXPECT_EQ(rests, 4);
  EXPECT_EQ(agent.m_oResults.size(), 2u);
}

TEST_F(FastRun, LoadImageShowsTheSelectedRecordsPixels) {
  RunFastData data;
  data.linkResult = kLevel;
  for (uint32_t record : {3u, 0u, 1u}) {
    data.positions = {record};
    EXPECT_EQ(send(E_CMD_TEACH_PLUS_LOAD_IMAGE, data), E_TCP_OK);
    const std::vector<uint8_t>& expected = collection->getImage(record)->pixels;
    EXPECT_EQ(std::vector<uint8_t>(shownPixels(), shownPixels() + expected.size()), expected);
    EXPECT_EQ(agent.m_oResults.size(), 1u);
    EXPECT_EQ(agent.m_oResults.count(record), 1u);
  }
  // A record beyond the collection is no sample: an error for that record.
  data.positions = {9};
  EXPECT_EQ(send(E_CMD_TEACH_PLUS_LOAD_IMAGE, data), E_TCP_OK);
  EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{9, 3}}));
}

TEST_F(FastRun, ResultCodesOfTheLinkedNode) {
  struct Case {
    const char* link;
    int state;
    uint32_t code;
  } const cases[] = {
      {kLevel, IData::kStateOk, 1},
      {kLevel, IData::kStateError, 3},
      {"Module Application.No Such", IData::kStateOk, 4},
  };
  for (const Case& c : cases) {
    RunFastData data;
    data.linkResult = c.link;
    data.positions = {0};
    level->vSetState(c.state);
    EXPECT_EQ(send(E_CMD_TEACH_PLUS_LOAD_IMAGE, data), E_TCP_OK);
    EXPECT_EQ(agent.m_oResults, (std::map<uint32_t, uint32_t>{{0, c.code}})) << c.link << " " << c.state;
  }
}

}  // namespace
