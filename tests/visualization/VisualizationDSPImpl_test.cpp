/*
 * Drives the evaluation half by hand: requests go in through receiveFromARM, tick() gets a small
 * IData tree, and the output is read from the command thread's channel of a real Exchange. Mostly
 * these are packages of requested node data and lists of the tree's nodes. Time comes from a
 * ManualClock, so the 20 and 250 ms limits are tested exactly. Reading the command channel empties
 * it, so a check sees what was sent since the last read. The first tick sends the node lists, so
 * tests often tick and drain once before their real subject.
 */
#include "visualization/VisualizationDSPImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/GlobalSemaphores.h"
#include "tests/visualization/ManualClock.h"

namespace {

namespace fbs = WebVisualization::Fbs;
using Serving = WebVisualization::VisualizationDSPImpl::Serving;

class VisualizationDSPImplTest : public testing::Test {
 protected:
  void SetUp() override {
    exchange = std::make_shared<Exchange>();
    evaluation = createBoostChannel(exchange, E_THREAD_DSP_CORE);
    command = createBoostChannel(exchange, E_THREAD_COMMAND);
    dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluation, clock);
    auto* value = new IDataBasicInt("Value", E_IO_TYPE_RESULT, 3);
    root.vAppendChild(value);
  }

  // What the evaluation half sent towards the command thread, by command.
  std::vector<MessagePtr> sent() {
    std::vector<MessagePtr> out;
    while (MessagePtr m = command->receiveMessageNonBlocking()) out.push_back(std::move(m));
    return out;
  }
  // Drains the whole channel and drops messages of other commands. To check two commands from the
  // same tick, call sent() once and look through it, since a second sentOf would find the channel
  // empty.
  std::vector<MessagePtr> sentOf(EnumMsgCmd cmd) {
    std::vector<MessagePtr> out;
    for (auto& m : sent()) {
      if (m->m_stThreadMsg.eMsgCmd == cmd) out.push_back(std::move(m));
    }
    return out;
  }

  // Hands the request straight to the half on the calling thread, without a channel or a tick. The
  // paths replace the earlier subscriptions; force asks for an answer even when the run counter
  // has not moved.
  void request(const std::vector<std::string>& paths, bool force) {
    flatbuffers::FlatBufferBuilder fbb;
    auto list = fbb.CreateVectorOfStrings(paths);
    fbb.Finish(fbs::CreateTreeDataRequest(fbb, list, force));
    Message m;
    m.setData(fbb.GetBufferPointer(), fbb.GetSize());
    dsp->receiveFromARM(m, E_CMD_VISUALIZATION_GET_TREE_DATA);
  }

  size_t listsSent() { return sentOf(E_CMD_VISUALIZATION_OUTPUT_DATA).size(); }
  // Makes the node lists due, and different from those sent.
  void changeLists() {
    root.vAppendChild(new IDataBasicInt("Added " + std::to_string(++added), E_IO_TYPE_RESULT, 0));
    dsp->nodesListsUpdateRequiered();
  }

  // The result points into the message's own buffer, so the caller has to keep the MessagePtr
  // while it reads. A failed verification marks the test as failed but does not stop the read.
  static const fbs::TreeData* treeData(const MessagePtr& m) {
    flatbuffers::Verifier v(m->data().data(), m->data().size());
    EXPECT_TRUE(v.VerifyBuffer<fbs::TreeData>(nullptr));
    return flatbuffers::GetRoot<fbs::TreeData>(m->data().data());
  }

  std::shared_ptr<Exchange> exchange;
  std::shared_ptr<Channel> evaluation, command;
  ManualClock clock;
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> dsp;
  IDataModApplication root;
  int added = 0;
};

// The later request replaces the set of paths, but the force flag of the first one lasts until a
// tick serves it: the second request is unforced and no run has happened, yet the package goes.
TEST_F(VisualizationDSPImplTest, TwoRequestsBeforeATickGiveOnePackageOfTheSecondSet) {
  dsp->tick(&root);  // the first tick sends the lists
  EXPECT_EQ(sentOf(E_CMD_VISUALIZATION_OUTPUT_DATA).size(), 1u);
  request({"Module Application.Value"}, true);
  request({"Module Application.Run Counter", "Module Application.Run Counter", "Missing"}, false);
  dsp->tick(&root);
  auto packages = sentOf(E_CMD_VISUALIZATION_NODE_DATA);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages[0]->m_stThreadMsg.eDir, E_DIR_REQUEST);
  const fbs::TreeData* data = treeData(packages[0]);
  // Before the first run the id is the largest 64-bit value; after one vRun the package below has
  // id 0.
  EXPECT_EQ(data->package_id(), ~uint64_t{0});
  ASSERT_EQ(data->entries()->size(), 2u);  // duplicates collapse, set order
  // Missing sorts before Module Application.Run Counter because 'i' comes before 'o'. A path that
  // is not in the tree still gets an entry, marked not available.
  EXPECT_EQ(data->entries()->Get(0)->path()->str(), "Missing");
  EXPECT_TRUE(data->entries()->Get(0)->not_available());
  EXPECT_EQ(data->entries()->Get(1)->path()->str(), "Module Application.Run Counter");
  EXPECT_FALSE(dsp->dataWasRequested());
  EXPECT_FALSE(dsp->ignoreRunCounter());

  // Unforced, the counter unchanged: the request waits for a run.
  request({"Module Application.Value"}, false);
  dsp->tick(&root);
  EXPECT_TRUE(sentOf(E_CMD_VISUALIZATION_NODE_DATA).empty());
  EXPECT_TRUE(dsp->dataWasRequested());
  root.vRun(IData::kRunModeNormal);
  dsp->tick(&root);
  packages = sentOf(E_CMD_VISUALIZATION_NODE_DATA);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(treeData(packages[0])->package_id(), 0u);
}

// Runs alone send nothing: without a request the five counter changes pass in silence. A forced
// request for no paths is used up by the next tick, with both flags cleared and no node package.
TEST_F(VisualizationDSPImplTest, WithoutARequestOrWithAnEmptySetNothingIsSent) {
  dsp->tick(&root);
  sent();
  for (int i = 0; i < 5; ++i) {
    root.vRun(IData::kRunModeNormal);
    dsp->tick(&root);
  }
  EXPECT_TRUE(sent().empty());
  request({}, true);
  dsp->tick(&root);
  // Looks at node packages alone, since a forced request also sends the node lists again.
  EXPECT_TRUE(sentOf(E_CMD_VISUALIZATION_NODE_DATA).empty());
  EXPECT_FALSE(dsp->dataWasRequested());
  EXPECT_FALSE(dsp->ignoreRunCounter());
}

TEST_F(VisualizationDSPImplTest, MalformedRequestsAreDroppedAndTheDebugRequestAnswered) {
  request({"Module Application.Value"}, false);
  Message bad;
  bad.setData(std::string("\xff\xff\xff\x7f garbage", 12));
  dsp->receiveFromARM(bad, E_CMD_VISUALIZATION_GET_TREE_DATA);
  EXPECT_EQ(dsp->subscriptions(), std::set<std::string>{"Module Application.Value"});
  EXPECT_EQ(bad.m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);

  Message empty;
  dsp->receiveFromARM(empty, E_CMD_VISUALIZATION_GET_DEBUG_INFO);
  EXPECT_TRUE(sentOf(E_CMD_VISUALIZATION_DEBUG_INFO).empty());
  flatbuffers::FlatBufferBuilder fbb;
  // A table without fields is a valid request, unlike a message without data. The answer goes out
  // from receiveFromARM itself; no tick runs in this test.
  fbb.Finish(fbs::CreateDebugInfoRequest(fbb));
  Message debug;
  debug.setData(fbb.GetBufferPointer(), fbb.GetSize());
  dsp->receiveFromARM(debug, E_CMD_VISUALIZATION_GET_DEBUG_INFO);
  EXPECT_EQ(sentOf(E_CMD_VISUALIZATION_DEBUG_INFO).size(), 1u);
  EXPECT_FALSE(dsp->synchronizingWithArm());
}

// The evaluation channel, with a hook that runs inside each send: there the
// message agent's next request can reach the half in the middle of a tick.
class HookedChannel : public Channel {
 public:
  explicit HookedChannel(std::shared_ptr<Channel> inner) : m_inner(std::move(inner)) {}
  void sendMessage(MessagePtr& message) override {
    // std::exchange empties onSend before the hook runs, so a send made from inside the hook would
    // not call it again. The hook comes before the inner send.
    if (std::function<void()> hook = std::exchange(onSend, nullptr)) hook();
    m_inner->sendMessage(message);
  }
  MessagePtr receiveMessageNonBlocking() override { return m_inner->receiveMessageNonBlocking(); }
  MessagePtr receiveMessageBlocking() override { return m_inner->receiveMessageBlocking(); }
  void close() override { m_inner->close(); }

  std::function<void()> onSend;  // once, at the next send

 private:
  std::shared_ptr<Channel> m_inner;
};

// A request that comes while a tick sends the package of the one before is not
// cleared with it: the next tick answers it.
TEST_F(VisualizationDSPImplTest, ARequestDuringAPackagesSendIsAnsweredByTheNextTick) {
  auto hooked = std::make_shared<HookedChannel>(evaluation);
  dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(hooked, clock);
  dsp->tick(&root);  // the first lists
  sent();
  // An unforced request leaves the node lists alone, so the package is the first send of the
  // coming tick and the one that sets off the hook.
  request({"Missing"}, false);
  root.vRun(IData::kRunModeNormal);
  const std::string next = "Module Application.Value";
  bool came = false;
  hooked->onSend = [&] {
    came = true;
    request({next}, true);
  };
  dsp->tick(&root);
  ASSERT_TRUE(came);
  auto packages = sentOf(E_CMD_VISUALIZATION_NODE_DATA);
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(treeData(packages[0])->entries()->Get(0)->path()->str(), "Missing");
  // Both flags belong to the request from the hook. If the tick cleared them after the send, that
  // request would be lost.
  EXPECT_TRUE(dsp->dataWasRequested());
  EXPECT_TRUE(dsp->ignoreRunCounter());
  dsp->tick(&root);
  packages = sentOf(E_CMD_VISUALIZATION_NODE_DATA);
  ASSERT_EQ(packages.size(), 1u);
  const fbs::TreeData* data = treeData(packages[0]);
  ASSERT_EQ(data->entries()->size(), 1u);
  EXPECT_EQ(data->entries()->Get(0)->path()->str(), next);
  EXPECT_FALSE(dsp->dataWasRequested());
  EXPECT_FALSE(dsp->ignoreRunCounter());
}

// The node lists, unpacked from one OUTPUT_DATA message.
struct Lists {
  std::vector<std::string> results, overlays;
};

// Each node vector holds the bytes of a complete FlatBuffer, so each gets its own Verifier and
// GetRoot. An entry becomes path|type, where the type is the class name with its length in front:
// IDataGeoPoint has 13 letters, giving 13IDataGeoPoint.
Lists listsOf(const MessagePtr& m) {
  Lists out;
  flatbuffers::Verifier v(m->data().data(), m->data().size());
  EXPECT_TRUE(v.VerifyBuffer<fbs::NodesLists>(nullptr));
  const auto* lists = flatbuffers::GetRoot<fbs::NodesLists>(m->data().data());
  flatbuffers::Verifier rv(lists->result_nodes()->data(), lists->result_nodes()->size());
  EXPECT_TRUE(rv.VerifyBuffer<fbs::ResultNodes>(nullptr));
  flatbuffers::Verifier ov(lists->overlay_nodes()->data(), lists->overlay_nodes()->size());
  EXPECT_TRUE(ov.VerifyBuffer<fbs::OverlayNodes>(nullptr));
  for (const auto* e : *flatbuffers::GetRoot<fbs::ResultNodes>(lists->result_nodes()->data())->entries()) {
    out.results.push_back(e->path()->str() + "|" + e->type()->str());
  }
  for (const auto* e : *flatbuffers::GetRoot<fbs::OverlayNodes>(lists->overlay_nodes()->data())->entries()) {
    out.overlays.push_back(e->path()->str() + "|" + e->type()->str());
  }
  return out;
}

// Four nodes must be in neither list: one hidden and one marked NoLink through options, one that
// is an input, and one not visible in the GUI. The point belongs to the overlays, the plain double
// to the results.
TEST_F(VisualizationDSPImplTest, NodeListsFollowTheHiddenLinkAndAccessRules) {
  IDataModApplication tree;
  auto add = [&](IData* node, const std::string& options = "") {
    node->vSetOptions(options);
    tree.vAppendChild(node);
  };
  add(new IDataGeoPoint("Shown Point", E_IO_TYPE_RESULT));
  add(new IDataBasicDouble("Shown Value", E_IO_TYPE_RESULT));
  add(new IDataBasicDouble("Hidden", E_IO_TYPE_RESULT), "NAME:Hide");
  add(new IDataBasicDouble("No Link", E_IO_TYPE_RESULT), "X;NAME:NoLink");
  add(new IDataBasicDouble("Input", E_IO_TYPE_LINKABLE_INPUT));
  auto* invisible = new IDataBasicDouble("Invisible", E_IO_TYPE_RESULT);
  invisible->vSetGuiVisible(false, 0);
  add(invisible);
  auto* camera = new IDataDevCamera("Camera", 2, 2);
  add(camera);
  auto* free = new IDataImage("Free Image");
  free->vAppendChild(new IDataImageChannel("Free Channel", E_IMG_CHANNEL_GREY, 2, 2));
  add(free);
  auto* many = new IDataMod("Module Many");
  for (int i = 0; i < 300; ++i) many->vAppendChild(new IDataBasicInt("V" + std::to_string(i), E_IO_TYPE_RESULT));
  add(many);

  dsp->tick(&tree);
  auto messages = sentOf(E_CMD_VISUALIZATION_OUTPUT_DATA);
  ASSERT_EQ(messages.size(), 1u);
  const Lists lists = listsOf(messages[0]);
  auto has = [](const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  EXPECT_TRUE(has(lists.overlays, "Module Application.Shown Point|13IDataGeoPoint"));
  EXPECT_FALSE(has(lists.results, "Module Application.Shown Point|13IDataGeoPoint"));
  EXPECT_TRUE(has(lists.results, "Module Application.Shown Value|16IDataBasicDouble"));
  for (const char* name : {"Hidden", "No Link", "Input", "Invisible"}) {
    const std::string entry = std::string("Module Application.") + name + "|16IDataBasicDouble";
    EXPECT_FALSE(has(lists.results, entry) || has(lists.overlays, entry)) << name;
  }
  EXPECT_TRUE(has(lists.overlays, "Module Application.Free Image.Free Channel|17IDataImageChannel"));
  for (const auto& e : lists.overlays) EXPECT_EQ(e.find("Camera"), std::string::npos) << e;
  size_t counted = 0;
  for (const auto& e : lists.results) counted += e.find("Module Many.V") != std::string::npos;
  EXPECT_EQ(counted, 300u);
  EXPECT_FALSE(dsp->updateNodesLists());
}

TEST_F(VisualizationDSPImplTest, NodeListsGoAgainOnlyWhenForcedOrChanged) {
  dsp->tick(&root);
  ASSERT_EQ(sentOf(E_CMD_VISUALIZATION_OUTPUT_DATA).size(), 1u);
  IData* value = root.poGetIDataByPath("Module Application.Value");
  ASSERT_NE(value, nullptr);
  // flag announces a possible change, force sends a forced request, and sent is the number of
  // messages and of list builds expected from one tick. The cases build on each other: the rename
  // in the second makes the path in the forced request exist.
  const struct {
    const char* what;
    std::function<void()> change;
    bool flag, force;
    size_t sent;
  } cases[] = {
      {"a command that changed no list", [] {}, true, false, 0},
      {"a rename", [&] { value->oSetDescription("Renamed"); }, true, false, 1},
      {"a new member", [&] { root.vAppendChild(new IDataGeoPoint("Point", E_IO_TYPE_RESULT)); }, true,
       false, 1},
      {"a forced request", [] {}, false, true, 1},
      {"nothing", [] {}, false, false, 0},
  };
  for (const auto& c : cases) {
    c.change();
    if (c.flag) dsp->nodesListsUpdateRequiered();
    if (c.force) request({"Module Application.Renamed"}, true);
    // A difference of 0 in the first case shows that unchanged lists are not even built, not just
    // held back.
    const uint64_t builds = dsp->u64ListBuilds();
    dsp->tick(&root);
    EXPECT_EQ(sentOf(E_CMD_VISUALIZATION_OUTPUT_DATA).size(), c.sent) << c.what;
    EXPECT_EQ(dsp->u64ListBuilds() - builds, c.sent) << c.what;
    EXPECT_FALSE(dsp->updateNodesLists()) << c.what;
  }
}

// Due lists come at the next tick when nothing wants the tree; while something
// does, they wait, and come at the first tick after it stops.
TEST_F(VisualizationDSPImplTest, DueNodeListsWaitWhileARequestWaitsOrWasJustServed) {
  dsp->tick(&root);
  ASSERT_EQ(listsSent(), 1u);
  std::unique_ptr<Serving> serving;
  std::thread waiter;
  // When putOff is set, the tick after begin must send nothing and the tick after end must send
  // the lists. The boundary is 20 ms after a Serving ends: at 19 ms the lists still wait, and the
  // 1 ms added by end lets them go.
  const struct {
    const char* what;
    bool putOff;
    std::function<void()> begin, end;
  } cases[] = {
      {"nothing", false, [] {}, [] {}},
      {"a request being served", true, [&] { serving = std::make_unique<Serving>(*dsp); },
       [&] {
         serving.reset();
         clock.advance(20);
       }},
      {"a request served 19 ms ago", true,
       [&] {
         { Serving served(*dsp); }
         clock.advance(19);
       },
       [&] { clock.advance(1); }},
      // The tree starts taken (all semaphores start at 0), as by the tick's caller.
      {"a thread waiting for the tree", true,
       [&] {
         // The semaphore is at 0, so the thread blocks and bWanted() turns true; the loop below
         // waits for that before the tick.
         waiter = std::thread([] {
           g_RunMutex.wait();
           g_RunMutex.post();
         });
         while (!g_RunMutex.bWanted()) std::this_thread::yield();
       },
       [&] {
         // Lends the tree to the waiter and takes it back. The waiter posts after its own wait, so
         // the last wait here brings the count back to 0.
         g_RunMutex.post();
         waiter.join();
         g_RunMutex.wait();
       }},
  };
  for (const auto& c : cases) {
    changeLists();
    c.begin();
    dsp->tick(&root);
    EXPECT_EQ(listsSent(), c.putOff ? 0u : 1u) << c.what;
    EXPECT_EQ(dsp->updateNodesLists(), c.putOff) << c.what;
    c.end();
    dsp->tick(&root);
    EXPECT_EQ(listsSent(), c.putOff ? 1u : 0u) << c.what;
    EXPECT_FALSE(dsp->updateNodesLists()) << c.what;
  }
}

// However often requests come, due lists wait 250 ms at most.
TEST_F(VisualizationDSPImplTest, DueNodeListsWaitNoLongerThanTheBound) {
  dsp->tick(&root);
  ASSERT_EQ(listsSent(), 1u);
  // Each step keeps the tree wanted at the moment of the tick. In the first the Serving ended 0 ms
  // ago, in the second it is still alive, so without a bound neither would let the lists go.
  const struct {
    const char* what;
    std::function<void()> step;  // 10 ms and a tick
  } cases[] = {
      {"a client that polls",
       [&] {
         {
           Serving served(*dsp);
           clock.advance(10);
         }
         dsp->tick(&root);
       }},
      {"the message agent's own ticks",
       [&] {
         Serving serving(*dsp);
         clock.advance(10);
         dsp->tick(&root);
       }},
  };
  for (const auto& c : cases) {
    changeLists();
    c.step();
    ASSERT_EQ(listsSent(), 0u) << c.what;
    // The wait is counted from the first tick that finds the lists due. With 10 ms per step, 25
    // further steps reach 250; the 1000 ms limit ends the loop if the lists do not come.
    const uint64_t since = clock.nowMs();
    while (listsSent() == 0 && clock.nowMs() - since < 1000) c.step();
    EXPECT_EQ(clock.nowMs() - since, 250u) << c.what;
    clock.advance(20);  // the next case starts with nothing waiting
  }
}

// The request is answered at once; its lists, put off, still go though unchanged.
TEST_F(VisualizationDSPImplTest, AForcedRebuildPutOffStaysForced) {
  dsp->tick(&root);
  ASSERT_EQ(listsSent(), 1u);
  {
    Serving serving(*dsp);
    request({"Module Application.Value"}, true);
    dsp->tick(&root);
  }
  // Takes messages of both kinds at once: one message in total means the data was answered and the
  // lists were not sent.
  const auto answered = sent();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0]->m_stThreadMsg.eMsgCmd, E_CMD_VISUALIZATION_NODE_DATA);
  // The tick has already cleared the run counter flag, so the half must remember the forced
  // rebuild separately.
  EXPECT_FALSE(dsp->ignoreRunCounter());
  clock.advance(20);
  dsp->tick(&root);
  EXPECT_EQ(listsSent(), 1u);
  dsp->tick(&root);
  EXPECT_EQ(listsSent(), 0u);
}

}  // namespace
