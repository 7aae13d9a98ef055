#pragma once
// The command agents with their senders over a real evaluation channel.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/CommandAgent.h"
#include "evaluation/EvaluationSide.h"
#include "evaluation/INETSlotHandler.h"
#include "platform/tavo/TavoHeader.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "tests/runtime/TestTree.h"
#include "utils/ManualEnv.h"
#include "visualization/VisualizationDSPImpl.h"

class AgentFixture : public testing::Test {
 protected:
  void SetUp() override {
    evaluation_test::buildEnvironment();
    evaluation_test::openTree();
    g_exchange = std::make_shared<Exchange>();
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    teachPlus = std::make_unique<BoundedChannel>(evaluation, 5);
    displayData = std::make_unique<BoundedChannel>(evaluation, 5);
    uart = std::make_unique<BoundedChannel>(evaluation, 5);
    inetOut = std::make_unique<BoundedChannel>(evaluation, 20);
    ioConfig = std::make_unique<BoundedChannel>(evaluation, 5);
    dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluation, dspClock);
  }
  void TearDown() override {
    test_tree::vSet(nullptr);
    dsp.reset();
    evaluation.reset();
    g_exchange.reset();
  }

  eTCP_RESULT run(MessagePtr& message) {
    return eCommandAgent(message, evaluation, *teachPlus, *displayData, *uart, *inetOut,
                         *ioConfig, *dsp, slots, side);
  }

  // The header at the start of the message's payload.
  static TavoHeader headerOf(const Message& message) {
    TavoHeader header;
    header.fromVector(message.data());
    return header;
  }

  std::shared_ptr<Channel> evaluation;
  std::unique_ptr<BoundedChannel> teachPlus;
  std::unique_ptr<BoundedChannel> displayData;
  std::unique_ptr<BoundedChannel> uart;
  std::unique_ptr<BoundedChannel> inetOut;
  std::unique_ptr<BoundedChannel> ioConfig;
  const SteadyMsClock dspClock;  // the program's: the lists' pauses pass in real time
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> dsp;
  INETSlotHandler slots;
  // Its clock moves only when a test advances it: a wait for a valid state ends
  // by a run, never by the time passing.
  ManualEnv env;
  EvaluationSide side{env};  // a fresh one per test: the gate stopped, as at the start
};
