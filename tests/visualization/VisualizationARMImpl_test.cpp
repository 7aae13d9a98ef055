// The browser half over real channels 8 and 13 (no threads): the test reads what
// it sends to the evaluation channel and plays the evaluation half's answers.

#include "visualization/VisualizationARMImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/visualization/ManualClock.h"
#include "visualization_generated.h"

namespace {

namespace fbs = WebVisualization::Fbs;
using Bytes = std::vector<uint8_t>;

Bytes finished(flatbuffers::FlatBufferBuilder& fbb) {
  return Bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

// Builds the package the evaluation half would send. A null projectFile becomes offset 0, and
// FlatBuffers then leaves the field out; a packageID equal to the field's default is not written
// either.
Bytes treeData(uint64_t packageID, const char* projectFile) {
  flatbuffers::FlatBufferBuilder fbb;
  auto name = projectFile ? fbb.CreateString(projectFile) : 0;
  fbb.Finish(fbs::CreateTreeData(fbb, packageID, 0, 0, name));
  return finished(fbb);
}

// The two inner buffers are carried as plain bytes, so the tests can use short made-up ones. An
// empty one is still written, as a vector of length zero.
Bytes nodesLists(const Bytes& results, const Bytes& overlays) {
  flatbuffers::FlatBufferBuilder fbb;
  auto r = fbb.CreateVector(results);
  auto o = fbb.CreateVector(overlays);
  fbb.Finish(fbs::CreateNodesLists(fbb, r, o));
  return finished(fbb);
}

class BrowserHalfTest : public testing::Test {
 protected:
  // Both channels hang on one exchange, so what the browser half sends through command can be
  // picked up at evaluation.
  void SetUp() override {
    exchange = std::make_shared<Exchange>();
    command = createBoostChannel(exchange, E_THREAD_COMMAND);
    evaluation = createBoostChannel(exchange, E_THREAD_DSP_CORE);
    browser = std::make_unique<WebVisualization::VisualizationARMImpl>(command, clock);
  }

  struct Request {
    std::vector<std::string> subscriptions;
    bool forceWritten = false;
  };
  // The tree-data requests waiting on the evaluation channel.
  std::vector<Request> requests() {
    std::vector<Request> out;
    // Drains the channel without waiting, so each call returns only what was sent since the last
    // one, and an empty result means nothing was sent.
    while (MessagePtr m = evaluation->receiveMessageNonBlocking()) {
      const ThreadMsg& t = m->m_stThreadMsg;
      EXPECT_EQ(t.eMsgCmd, E_CMD_VISUALIZATION_GET_TREE_DATA);
      EXPECT_EQ(t.eDir, E_DIR_SINGLE_ENDED);
      EXPECT_EQ(t.eMsgFormat, E_FORMAT_BINARY);
      EXPECT_EQ(m->source(), E_THREAD_COMMAND);
      // The request must name the command thread as its next stop, so that the answer finds its
      // way back.
      EXPECT_EQ(m->nextDestination(), E_THREAD_COMMAND);
      flatbuffers::Verifier verifier(m->data().data(), m->data().size());
      EXPECT_TRUE(verifier.VerifyBuffer<fbs::TreeDataRequest>(nullptr));
      const auto* request = flatbuffers::GetRoot<fbs::TreeDataRequest>(m->data().data());
      // The same bytes seen as a generic table, because force() reads false both when the field is
      // absent and when it holds false; CheckField tells whether it was written.
      const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(m->data().data());
      Request r;
      EXPECT_TRUE(request->subscriptions() != nullptr);  // written even when empty
      // EXPECT does not stop the function, so the pointer is tested again before it is followed.
      if (request->subscriptions()) {
        for (const auto* s : *request->subscriptions()) r.subscriptions.push_back(s->str());
      }
      r.forceWritten = table->CheckField(fbs::TreeDataRequest::VT_FORCE);
      // Equality means the field is written only when it is true.
      EXPECT_EQ(request->force(), r.forceWritten);
      out.push_back(r);
    }
    return out;
  }

  // Hands the message straight to the browser half, without a trip through the channels.
  void receive(unsigned short cmd, const Bytes& payload) {
    Message m;
    m.setData(payload);
    browser->receiveFromDSP(m, cmd);
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<Exchange> exchange;
  std::shared_ptr<Channel> command, evaluation;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> browser;
};

TEST_F(BrowserHalfTest, TicksRequestOnlyWhileABrowserPollsAndOneAtATime) {
  WebVisualization::Page& page = browser->page();
  // Moves the page's count off zero, so that a stamp set by the tick below could be told from the
  // initial 0.
  clock->advance(200);
  browser->tick();  // no browser yet
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(page.lastDataTimeStamp(), 0u);

  page.setEnabled(true);
  browser->tick();  // an empty subscription list is still asked for
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].subscriptions.empty());
  EXPECT_FALSE(sent[0].forceWritten);
  // Sending a request sets the stamp, before an answer has come.
  EXPECT_EQ(page.lastDataTimeStamp(), 200u);

  page.copySubscribers({"B", "A", "B"});
  for (int i = 0; i < 3; ++i) {  // the evaluation side idle: nothing more goes out
    clock->advance(200);
    browser->tick();
  }
  // The first request is still unanswered, and that alone holds these three ticks back: the window
  // opened at 200 and the count is now 800.
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(browser->requestPending());
  browser->requestDataFromDSP(true);  // a forced one still does
  sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // The list goes out in its own order with its repeats, not as the unique set.
  EXPECT_EQ(sent[0].subscriptions, (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_TRUE(sent[0].forceWritten);

  receive(E_CMD_VISUALIZATION_NODE_DATA, treeData(7, "p.q_p"));
  // The arrival of tree data is what ends the wait, so the next tick may send again.
  EXPECT_FALSE(browser->requestPending());
  page.setEnabled(true);
  clock->advance(200);
  browser->tick();
  EXPECT_EQ(requests().size(), 1u);

  // No browser request for 3,000 ms: nothing is sent and the stamp stays.
  receive(E_CMD_VISUALIZATION_NODE_DATA, treeData(8, "p.q_p"));
  const uint64_t stamp = page.lastDataTimeStamp();
  clock->advance(2800);
  browser->tick();
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(page.lastDataTimeStamp(), stamp);
}

TEST_F(BrowserHalfTest, WhatTheEvaluationHalfSendsLandsInThePagesChannels) {
  WebVisualization::Page& page = browser->page();
  const Bytes package = treeData(41, "line.q_p");
  receive(E_CMD_VISUALIZATION_NODE_DATA, package);
  EXPECT_EQ(page.currentPackageID(), 41u);
  EXPECT_EQ(page.projectFile(), "line.q_p");
  EXPECT_EQ(page.treeDataChannel().read(), package);  // stored as it came

  receive(E_CMD_VISUALIZATION_OUTPUT_DATA, nodesLists({1, 2, 3}, {4, 5}));
  // An empty results part means no change, so the earlier {1, 2, 3} must survive while the
  // overlays are replaced.
  receive(E_CMD_VISUALIZATION_OUTPUT_DATA, nodesLists({}, {6}));  // only the overlays change
  EXPECT_EQ(page.outputNodesDataChannel().read(), (Bytes{1, 2, 3}));
  EXPECT_EQ(page.overlayNodesDataChannel().read(), (Bytes{6}));

  // Absent fields read as their defaults.
  receive(E_CMD_VISUALIZATION_NODE_DATA, treeData(0, nullptr));
  EXPECT_EQ(page.currentPackageID(), 0u);
  EXPECT_EQ(page.projectFile(), "");

  // Debug info, the start notice and garbage change only the time stamp.
  const Bytes tree = page.treeDataChannel().read();
  struct Case {
    unsigned short cmd;
    Bytes payload;
    const char* logged;
  };
  // The last command is the one this half itself sends, so receiving it is reported as unexpected.
  // The empty node-list payload is rejected as malformed, which is different from a valid message
  // whose lists are empty.
  const Case cases[] = {
      {E_CMD_VISUALIZATION_DEBUG_INFO, {}, nullptr},
      {E_CMD_VISUALIZATION_DSP_STARTED, {}, nullptr},
      {E_CMD_VISUALIZATION_NODE_DATA, {0x07, 0xff, 0x13, 0x00, 0x9a, 0x01, 0x42},
       "Warning: Visualization: malformed tree data dropped (7 bytes)"},
      {E_CMD_VISUALIZATION_OUTPUT_DATA, {}, "Warning: Visualization: malformed node lists dropped"},
      {E_CMD_VISUALIZATION_GET_TREE_DATA, {}, "Warning: Visualization: unexpected command (0xA000)"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    // Moves time on for each row, so a stamp left over from the row before cannot pass.
    clock->advance(10);
    receive(c.cmd, c.payload);
    EXPECT_EQ(page.lastDataTimeStamp(), page.timer().getMs());
    if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << c.cmd;
  }
  EXPECT_EQ(page.treeDataChannel().read(), tree);
  EXPECT_EQ(page.currentPackageID(), 0u);
  EXPECT_EQ(page.outputNodesDataChannel().read(), (Bytes{1, 2, 3}));
  EXPECT_EQ(page.overlayNodesDataChannel().read(), (Bytes{6}));
  // Receiving never sends a request by itself, whatever the command was.
  EXPECT_TRUE(requests().empty());
}

}  // namespace
