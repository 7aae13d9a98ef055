// The evaluation side's project transfer: load from a transfer record, save and
// get into two vectors, the failed-load state bits and the notice.

#include "evaluation/ProjectDspFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/MultiVectorAdapter.h"
#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/InputCollectionBase.h"
#include "platform/idata/ProcessGlobals.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/tavo/TavoHeader.h"
#include "project/ProjectOpenMode.h"
#include "project/TransferRecords.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/TCP/NoticeReader.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "tests/platform/idata/LevelCollection.h"
#include "tests/runtime/TestTree.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

constexpr uint32_t kFailed = DEVICE_STATE_ERROR | DEVICE_STATE_PROJECT_LOAD_FAILED;

class ProjectDspFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    g_exchange = std::make_shared<Exchange>();
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
    dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluation, dspClock);
    resetDeviceStates();
  }
  void TearDown() override {
    test_tree::vSet(nullptr);
    dsp.reset();
    g_exchange.reset();
  }

  // A load request: `content` as vector 0, a record of `kind` as vector 1.
  static std::vector<uint8_t> loadPayload(int kind, const std::vector<uint8_t>& content,
                                          const std::string& fileName,
                                          const std::vector<std::string>& identifiers = {}) {
    std::vector<uint8_t> payload;
    VectorAdapter base(payload);
    MultiVectorAdapter vectors(base, MultiVectorAdapter::kBuild);
    vectors.insertAt(0, content.data(), content.data() + content.size());
    ProjectArmToDspData record(vectors);
    record.kind = kind;
    record.fileName = fileName;
    record.results = {{2, 1}};
    record.identifiers = identifiers;
    vectors.nextVector();
    BinarySerializer::serialize(record, vectors);
    return payload;
  }

  eTCP_RESULT load(const std::vector<uint8_t>& payload, EnumMsgCmd cmd = E_CMD_PROJECT_LOAD,
                   const boost::any& attachment = boost::any(),
                   const Q_P_ProjectDspFunctions::ChunkPairs& chunks = {}) {
    MessagePtr m = evaluation_test::forwarded(cmd);
    eTCP_RESULT result = E_TCP_OK;
    std::vector<MessagePtr> notices;
    Q_P_ProjectDspFunctions::onProjectLoad(evaluation, payload, attachment, result, *m,
                                           results, chunks, *dsp, notices, Env::real());
    Q_P_ProjectDspFunctions::vSendNotices(evaluation, &slots, notices);
    lastDirection = m->m_stThreadMsg.eDir;
    return result;
  }

  // The first vector of a save or get reply.
  std::vector<uint8_t> saved(const std::string& fileName = "") {
    MessagePtr m = evaluation_test::forwarded(E_CMD_PROJECT_SAVE);
    eTCP_RESULT result = E_TCP_EXECUTION;
    Q_P_ProjectDspFunctions::onProjectSave(m->data(), fileName, result, m.get());
    EXPECT_EQ(result, E_TCP_OK);
    VectorAdapter base(m->data());
    MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
    EXPECT_TRUE(vectors.selectVector(0));
    return std::vector<uint8_t>(vectors.data(), vectors.data() + vectors.size());
  }

  std::string fileName() const { return getFilenamePathInProject(test_tree::root()); }

  std::map<uint32_t, uint32_t> results;
  EnumDirection lastDirection = E_DIR_UNKNOWN;
  std::shared_ptr<Channel> evaluation, tcp;
  const SteadyMsClock dspClock;  // the program's: the lists' pauses pass in real time
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> dsp;
  NoticeSlots slots;  // the TCP servers'
  NoticeReader notices{slots};
};

TEST_F(ProjectDspFunctionsTest, SavedContentLoadsBackWithTheRequestsFileName) {
  test_tree::vSet(DefaultTree::poBuild());
  const std::vector<uint8_t> content = saved("first.q_p");
  EXPECT_EQ(fileName(), "first.q_p");
  ASSERT_EQ(load(loadPayload(1, content, "second.q_p")), E_TCP_OK);
  EXPECT_EQ(lastDirection, E_DIR_REPLY_OK);
  EXPECT_EQ(fileName(), "second.q_p");
  EXPECT_EQ(results, (std::map<uint32_t, uint32_t>{{2, 1}}));
  EXPECT_EQ(g_stDeviceState.load() & kFailed, 0u);
  // A project set keeps the name its content carries.
  ASSERT_EQ(load(loadPayload(1, content, "third.q_p"), E_CMD_PROJECT_SET), E_TCP_OK);
  EXPECT_EQ(fileName(), "first.q_p");
}

// Contents that give no tree: empty, not an archive, a tree.xml that is no tree,
// a kind that asks for none.
std::vector<std::pair<int, std::vector<uint8_t>>> refusedContents() {
  std::vector<uint8_t> broken;
  {
    VectorAdapter out(broken);
    Archive::Archiver writer(out, 0);
    writer.push_back("tree.xml", std::vector<uint8_t>{'<', 'n', 'o'});
  }
  return {{1, {}}, {1, {'n', 'o', 't', ' ', 't', 'a', 'r'}}, {1, broken}, {7, {}}};
}

TEST_F(ProjectDspFunctionsTest, ARefusedLoadKeepsTheRunningTreeItsValuesAndItsBits) {
  test_tree::vSet(DefaultTree::poBuild());
  IData* const running = test_tree::root();
  auto* value = dynamic_cast<IDataBasicInt*>(
      running->poGetIDataByPath("Module Application.Module Evaluation.Int"));
  ASSERT_NE(value, nullptr);
  value->setValue(77);
  results = {{5, 5}};
  setDeviceStateBits(DEVICE_STATE_COMPATIBILITY);
  const uint32_t state = g_stDeviceState.load();
  for (const auto& refused : refusedContents()) {
    for (EnumMsgCmd cmd : {E_CMD_PROJECT_LOAD, E_CMD_PROJECT_SET}) {
      EXPECT_EQ(load(loadPayload(refused.first, refused.second, "x.q_p"), cmd),
                E_TCP_IDATA_EXECUTION);
      EXPECT_NE(lastDirection, E_DIR_REPLY_OK);
      ASSERT_EQ(test_tree::root(), running);
      EXPECT_EQ(value->value(), 77);
      EXPECT_EQ(g_stDeviceState.load(), state);
      EXPECT_EQ(results, (std::map<uint32_t, uint32_t>{{5, 5}}));
      EXPECT_FALSE(notices.take(E_THREAD_TCP));  // nothing changed
    }
  }
}

// Without a running tree (the start) there is nothing to keep: a default tree
// with the failed-load bits, announced; the next good load clears the bits. A
// content that was not taken was made for no other version: not even the one
// the reader could not read (its errors give it compatibility status 1).
TEST_F(ProjectDspFunctionsTest, WithoutARunningTreeARefusedLoadFallsBack) {
  for (const auto& refused : refusedContents()) {
    test_tree::vSet(nullptr);
    EXPECT_EQ(load(loadPayload(refused.first, refused.second, "x.q_p")), E_TCP_IDATA_EXECUTION);
    EXPECT_NE(lastDirection, E_DIR_REPLY_OK);
    ASSERT_NE(dynamic_cast<IDataModApplication*>(test_tree::root()), nullptr);  // the default tree
    EXPECT_EQ(g_stDeviceState.load() & (kFailed | DEVICE_STATE_COMPATIBILITY), kFailed);
    MessagePtr notice = notices.take(E_THREAD_TCP);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_CHANGED);
  }
  EXPECT_EQ(load(loadPayload(0, {}, "new.q_p")), E_TCP_OK);
  EXPECT_EQ(g_stDeviceState.load() & kFailed, 0u);
}

class ProjectChangeDevicesTest : public ProjectDspFunctionsTest {
 protected:
  void SetUp() override {
    ProjectDspFunctionsTest::SetUp();
    IData::setDeviceManager(manager);
  }
  void TearDown() override {
    ProjectDspFunctionsTest::TearDown();
    IData::m_manager = nullptr;
  }
  IDataDevInput* input() const { return HelpersIData::poGetModInputDevice(test_tree::root()); }
  Device::Manager manager{Env::real()};
};

// Two devices in use by the old tree: the one the new tree uses is the same
// device afterwards, the other is gone.
TEST_F(ProjectChangeDevicesTest, AUsedDeviceSurvivesTheChangeAndAFreeOneIsDeleted) {
  test_tree::vSet(DefaultTree::poBuild({"cam-1", "cam-2"}));
  HelpersIData::notifyProjectLoad(test_tree::root());
  const std::shared_ptr<Device::InputDevice> kept = manager.inputDevices().find("cam-1");
  ASSERT_TRUE(kept);
  ASSERT_EQ(manager.inputDevices().identifiers(), (std::vector<std::string>{"cam-1", "cam-2"}));
  ASSERT_EQ(load(loadPayload(0, {}, "new.q_p", {"cam-1"})), E_TCP_OK);
  EXPECT_EQ(manager.inputDevices().identifiers(), std::vector<std::string>{"cam-1"});
  EXPECT_EQ(manager.inputDevices().find("cam-1"), kept);
  EXPECT_TRUE(input()->bConnected());
}

TEST_F(ProjectChangeDevicesTest, ADefaultTreeTakesOverTheReplacedTreesIdentifiers) {
  const struct {
    std::vector<std::string> before;
    std::vector<std::string> asked;
    std::vector<std::string> after;
  } cases[] = {
      {{"cam-7"}, {}, {"cam-7"}},
      {{"cam-7", "cam-8"}, {}, {"cam-7", "cam-8"}},
      {{"cam-7"}, {"cam-9"}, {"cam-9"}},
  };
  for (const auto& c : cases) {
    test_tree::vSet(DefaultTree::poBuild(c.before));
    for (EnumMsgCmd cmd : {E_CMD_PROJECT_CLEAR, E_CMD_PROJECT_CREATE_DEFAULT_TREE}) {
      ASSERT_EQ(load(loadPayload(0, {}, "", c.asked), cmd), E_TCP_OK);
      std::vector<std::string> identifiers;
      HelpersIData::IDataTreeIterator nodes(test_tree::root());
      for (IData* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
        if (auto* device = dynamic_cast<IDataDevInput*>(node)) identifiers.push_back(device->oGetDeviceIdentifier());
      }
      EXPECT_EQ(identifiers, c.after) << toStringECmd(cmd);
      EXPECT_EQ(manager.inputDevices().identifiers(), c.after) << toStringECmd(cmd);
    }
  }
}

// Every load that keeps its tree tells it once that it was loaded and resets
// its outputs once; the results it was saved with are not available until it runs.
TEST_F(ProjectChangeDevicesTest, ALoadedTreeIsNotifiedAndItsOutputsResetOncePerLoad) {
  test_tree::vSet(DefaultTree::poBuild());
  const std::vector<uint8_t> content = saved();
  for (int kind : {0, 1}) {
    ASSERT_EQ(load(loadPayload(kind, content, "x.q_p")), E_TCP_OK) << kind;
    auto* application = dynamic_cast<IDataModApplication*>(test_tree::root());
    EXPECT_EQ(application->u32LoadNotices(), 1u) << kind;
    EXPECT_EQ(application->u32OutputResets(), 1u) << kind;
    IData* level = test_tree::root()->poGetIDataByPath("Module Application.Device Input.Image.Grey Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->s32GetState(), IData::kStateNotAvailable) << kind;
    test_tree::root()->vRun(IData::kRunModeNormal);
    EXPECT_EQ(level->s32GetState(), IData::kStateOk) << kind;
  }
  // The fallback tree of a failed load gets none of it.
  test_tree::vSet(nullptr);
  ASSERT_EQ(load(loadPayload(1, {}, "x.q_p")), E_TCP_IDATA_EXECUTION);
  EXPECT_EQ(dynamic_cast<IDataModApplication*>(test_tree::root())->u32LoadNotices(), 0u);
  EXPECT_EQ(dynamic_cast<IDataModApplication*>(test_tree::root())->u32OutputResets(), 0u);
}

// The collections of a playback load reach the input device, whose device then
// plays them; the visualization gets one tick for the bound tree.
TEST_F(ProjectChangeDevicesTest, PlaybackCollectionsAreBoundAndTheVisualizationTicksOnce) {
  test_tree::vSet(DefaultTree::poBuild({"cam-1"}));
  const std::vector<uint8_t> content = saved();
  IpcOnlyParams params;
  params.collections = std::make_shared<DeviceDataCollectionList>();
  params.collections->push_back(std::make_shared<LevelCollection>(std::vector<int>{1, 2}));
  auto last = std::make_shared<LevelCollection>(std::vector<int>{30, 40, 50});
  params.collections->push_back(last);
  globals().au8RunFlags[1].store(1);
  const Q_P_ProjectDspFunctions::ChunkPairs chunks{{"Gain", "3"}};
  ASSERT_EQ(load(loadPayload(1, content, "tp.q_p"), E_CMD_PROJECT_LOAD, params, chunks), E_TCP_OK);
  EXPECT_EQ(dsp->u64Ticks(), 1u);
  EXPECT_EQ(globals().au8RunFlags[1].load(), 0);
  ASSERT_NE(input()->getInputCollection(), nullptr);
  EXPECT_EQ(&input()->getInputCollection()->collection(), last.get());  // the later one wins
  EXPECT_EQ(input()->chunkData(), chunks);
  input()->getInputCollection()->setSelected(2);
  manager.stepDevicesFastMode();
  test_tree::root()->vRun(IData::kRunModeNormal);
  EXPECT_EQ(dynamic_cast<IDataBasicInt*>(test_tree::root()->poGetIDataByPath(
                "Module Application.Device Input.Image.Grey Level"))->value(), 50);

  // No collections: no binding and no tick; an empty list: the tick alone.
  const struct {
    boost::any attachment;
    uint64_t ticks;
  } others[] = {{boost::any(), 0}, {IpcOnlyParams{}, 0},
                {IpcOnlyParams{std::make_shared<DeviceDataCollectionList>()}, 1}};
  for (const auto& other : others) {
    const uint64_t before = dsp->u64Ticks();
    ASSERT_EQ(load(loadPayload(1, content, "n.q_p"), E_CMD_PROJECT_LOAD, other.attachment), E_TCP_OK);
    EXPECT_EQ(dsp->u64Ticks() - before, other.ticks);
    EXPECT_EQ(input()->getInputCollection(), nullptr);
  }
}

TEST_F(ProjectDspFunctionsTest, TheStartUpLoadAnnouncesNothing) {
  EXPECT_EQ(load(loadPayload(0, {}, ""), E_CMD_PROJECT_INIT_DSP_SE), E_TCP_OK);
  EXPECT_FALSE(notices.take(E_THREAD_TCP));
  EXPECT_EQ(load(loadPayload(0, {}, "")), E_TCP_OK);
  EXPECT_TRUE(notices.take(E_THREAD_TCP));
  EXPECT_TRUE(notices.take(E_THREAD_TCP_MULTI));
}

// A TCP server whose inbox is full still gets its notice, through its slot: the
// load never waits for the inbox (the caller would wait with the tree just given
// back, the server for the command thread), and what the inbox held stays as it was.
TEST_F(ProjectDspFunctionsTest, AFullServerInboxStillGetsItsNoticeAndTheLoadGoesOn) {
  size_t fillers = 0;
  for (;;) {
    MessagePtr filler =
        Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, E_CMD_STATE_GET, {E_THREAD_TCP});
    if (!evaluation->trySendMessage(filler)) break;
    ++fillers;
  }
  ASSERT_GT(fillers, 0u);
  CapturedLog log;
  EXPECT_EQ(load(loadPayload(0, {}, "")), E_TCP_OK);
  EXPECT_FALSE(log.contains("dropped")) << log.text();
  pollfd wake{notices.wake().fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 1);  // the server's pause ends
  MessagePtr notice = notices.take(E_THREAD_TCP);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_CHANGED);
  for (size_t i = 0; i < fillers; ++i) {
    MessagePtr m = tcp->receiveMessageNonBlocking();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_STATE_GET);
  }
  EXPECT_FALSE(tcp->receiveMessageNonBlocking());
}

TEST_F(ProjectDspFunctionsTest, TheNoticeNameCannotAddAttributes) {
  MessagePtr request = evaluation_test::forwarded(E_CMD_PROJECT_LOAD);
  const std::string name = "a\" EVIL=\"1\"/><TAVO CMD=\"x&y";
  MessagePtr notice = createProjectChangedMsg(*request, name, E_THREAD_TCP);
  TavoHeader header;
  ASSERT_EQ(header.fromVector(notice->data()), 0);
  EXPECT_EQ(header.size(), notice->getDataSize());
  std::string read;
  EXPECT_EQ(header.getAttribute("NAME", read), 0);
  EXPECT_EQ(read, name);
  EXPECT_FALSE(header.hasAttribute("EVIL"));
  EXPECT_EQ(header.getCommand(), E_CMD_PROJECT_CHANGED);
}

TEST_F(ProjectDspFunctionsTest, WithoutATreeTransfersAnswerExecutionError) {
  std::vector<uint8_t> payload;
  MessagePtr m = evaluation_test::forwarded(E_CMD_PROJECT_GET);
  eTCP_RESULT result = E_TCP_OK;
  Q_P_ProjectDspFunctions::onProjectSave(payload, "a.q_p", result, m.get());
  EXPECT_EQ(result, E_TCP_IDATA_EXECUTION);
  Q_P_ProjectDspFunctions::onProjectGet(payload, result = E_TCP_OK, *m, results);
  EXPECT_EQ(result, E_TCP_IDATA_EXECUTION);
  Q_P_ProjectDspFunctions::onProjectGetSubtree("Module Application", payload,
                                               result = E_TCP_OK, *m, results);
  EXPECT_EQ(result, E_TCP_IDATA_EXECUTION);
  EXPECT_NE(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
}

TEST_F(ProjectDspFunctionsTest, ASubtreeOfNoNodeIsAnInvalidPathWithAnEmptyFirstVector) {
  test_tree::vSet(DefaultTree::poBuild());
  MessagePtr m = evaluation_test::forwarded(E_CMD_PROJECT_GET_SUBTREE);
  eTCP_RESULT result = E_TCP_OK;
  Q_P_ProjectDspFunctions::onProjectGetSubtree("Module Application.None", m->data(), result,
                                               *m, results);
  EXPECT_EQ(result, E_TCP_IDATA_INVALID_PATH);
  VectorAdapter base(m->data());
  MultiVectorAdapter vectors(base, MultiVectorAdapter::kRead);
  ASSERT_TRUE(vectors.selectVector(0));
  EXPECT_EQ(vectors.size(), 0u);
}

}  // namespace
