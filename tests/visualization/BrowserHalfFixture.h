#pragma once
// The browser half over real channels 8 and 13 (no threads): the test reads what
// it sends to the evaluation channel and plays the evaluation half's answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "tests/utils/PrivateRoots.h"
#include "tests/visualization/ManualClock.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization_generated.h"

namespace fbs = WebVisualization::Fbs;

class BrowserHalfTest : public testing::Test {
 protected:
  void SetUp() override {
    exchange = std::make_shared<Exchange>();
    command = createBoostChannel(exchange, E_THREAD_COMMAND);
    evaluation = createBoostChannel(exchange, E_THREAD_DSP_CORE);
    browser = std::make_unique<WebVisualization::VisualizationARMImpl>(command, asks, roots.files(), clock);
  }

  struct Request {
    std::vector<std::string> subscriptions;
    bool forceWritten = false;
  };
  // The tree-data requests waiting on the evaluation channel.
  std::vector<Request> requests() {
    std::vector<Request> out;
    while (MessagePtr m = evaluation->receiveMessageNonBlocking()) {
      const ThreadMsg& t = m->m_stThreadMsg;
      EXPECT_EQ(t.eMsgCmd, E_CMD_VISUALIZATION_GET_TREE_DATA);
      EXPECT_EQ(t.eDir, E_DIR_SINGLE_ENDED);
      EXPECT_EQ(t.eMsgFormat, E_FORMAT_BINARY);
      EXPECT_EQ(m->source(), E_THREAD_COMMAND);
      EXPECT_EQ(m->nextDestination(), E_THREAD_COMMAND);
      flatbuffers::Verifier verifier(m->data().data(), m->data().size());
      EXPECT_TRUE(verifier.VerifyBuffer<fbs::TreeDataRequest>(nullptr));
      const auto* request = flatbuffers::GetRoot<fbs::TreeDataRequest>(m->data().data());
      const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(m->data().data());
      Request r;
      EXPECT_TRUE(request->subscriptions() != nullptr);  // written even when empty
      if (request->subscriptions()) {
        for (const auto* s : *request->subscriptions()) r.subscriptions.push_back(s->str());
      }
      r.forceWritten = table->CheckField(fbs::TreeDataRequest::VT_FORCE);
      EXPECT_EQ(request->force(), r.forceWritten);
      out.push_back(r);
    }
    return out;
  }

  void receive(unsigned short cmd, const std::vector<uint8_t>& payload) {
    Message m;
    m.setData(payload);
    browser->receiveFromDSP(m, cmd);
  }

  // What the browser half asks of the command thread; a fixture fills it before SetUp.
  const PrivateRoots roots;  // the projects folder the browser half lists
  WebVisualization::CommandRequests asks;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<Exchange> exchange;
  std::shared_ptr<Channel> command, evaluation;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> browser;
};
