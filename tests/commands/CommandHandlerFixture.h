#pragma once
// A command handler over real channels, driven one message at a time by step(), the
// test playing the endpoints and the evaluation side; with request builders and a
// reply reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "commands/CommandHandler.h"
#include "runtime/DeviceState.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/ManualEnv.h"
#include "visualization/VisualizationARMImpl.h"


inline std::vector<EnumThreadID> routeOf(const Message& m) {
  return std::vector<EnumThreadID>(m.m_stThreadMsg.eDestinations,
                                   m.m_stThreadMsg.eDestinations + m.destinationsSize());
}

// A request as an endpoint makes it: routed to the command thread and back.
inline MessagePtr textRequest(const std::string& text) {
  MessagePtr m(new Message());
  TavoHeader h;
  EXPECT_EQ(h.fromString(text), 0) << text;
  m->configure(h);
  m->setData(text);
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  return m;
}

inline MessagePtr binaryRequest(EnumMsgCmd cmd) {
  MessagePtr m = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, cmd);
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  return m;
}

inline std::string text(EnumMsgCmd cmd) { return TavoHeader::commandText(cmd); }

inline std::string req(EnumMsgCmd cmd, const std::string& attributes = "") {
  return "<TAVO DIR=\"Request\" CMD=\"" + text(cmd) + "\"" + attributes + "/>";
}

struct Reply {
  EnumDirection dir = E_DIR_UNKNOWN;
  std::string error;  // attribute "Error", empty when absent
  std::string value;  // attribute "VALUE"
  size_t headerSize = 0;
  size_t payloadSize = 0;
};

inline Reply parse(const Message& m) {
  Reply r;
  TavoHeader h;
  EXPECT_EQ(h.fromVector(m.data()), 0) << m.getDataString();
  r.dir = h.getDirection();
  h.getAttribute("Error", r.error);
  h.getAttribute("VALUE", r.value);
  r.headerSize = h.size();
  r.payloadSize = m.getDataSize();
  return r;
}

class CommandHandlerFixture : public testing::Test {
 protected:
  void SetUp() override {
    resetDeviceStates();
    g_exchange = std::make_shared<Exchange>();
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
    readOnly = createBoostChannel(g_exchange, E_THREAD_TCP_MULTI);
    udp = createBoostChannel(g_exchange, E_THREAD_UDP);
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    visualization = std::make_unique<WebVisualization::VisualizationARMImpl>(command, roots.files());
    handler = std::make_unique<CommandHandler>(*visualization, command,
                                               std::vector<std::string>{}, owner, roots.files(), clock);
  }
  void TearDown() override {
    handler.reset();
    visualization.reset();
    command.reset();
    tcp.reset();
    readOnly.reset();
    udp.reset();
    evaluation.reset();
    g_exchange.reset();
    resetDeviceStates();
  }

  // The command thread's turn: the next message of channel 8, if any.
  void step() {
    MessagePtr m = command->receiveMessageNonBlocking();
    ASSERT_TRUE(m) << "nothing for the command thread";
    handler->eCommandHandlerTAVO(m);
  }

  void send(Channel& from, MessagePtr request) { from.sendMessage(request); }

  MessagePtr exchange(Channel& from, MessagePtr request, Channel& replyOn) {
    send(from, std::move(request));
    step();
    return replyOn.receiveMessageNonBlocking();
  }

  // A project-group handler that forwards requests and completes OK answers.
  void forwardProjectCommands() {
    handler->vSetGroupHandler(0x2000, [this](MessagePtr& m) {
      if (m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
        m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
        return E_TCP_OK;
      }
      if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;
      handler->setStandardReplyHeader(m);
      handler->header.setAttribute("VALUE", m->getDataString());
      handler->storeTavoHeader(m, true);
      return E_TCP_OK;
    });
  }

  // The evaluation side answers the request waiting on channel 13.
  void answer(EnumDirection dir, eTCP_RESULT code, const std::string& payload) {
    MessagePtr m = evaluation->receiveMessageNonBlocking();
    ASSERT_TRUE(m);
    m->m_stThreadMsg.eDir = dir;
    m->m_stThreadMsg.eResultCode = code;
    m->setData(payload);
    evaluation->sendMessage(m);
  }

  bool busy() const { return (g_stTempDeviceState.load() & TEMP_DEVICE_STATE_BUSY) != 0; }

  const PrivateRoots roots;  // the handler's card and device folder
  ManualEnv clock;           // bounds the handler's wait for the run engine's stop
  std::shared_ptr<Channel> command, tcp, readOnly, udp, evaluation;
  std::unique_ptr<WebVisualization::VisualizationARMImpl> visualization;
  GuardedProjectOwner owner;
  std::unique_ptr<CommandHandler> handler;
};

class CommandHandlerTest : public CommandHandlerFixture {
 protected:
  void SetUp() override {
    CommandHandlerFixture::SetUp();
    // The start-up request comes first: a new project on its way to the
    // evaluation side.
    step();
    MessagePtr startup = evaluation->receiveMessageNonBlocking();
    ASSERT_TRUE(startup);
    EXPECT_EQ(startup->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_INIT_DSP_SE);
    EXPECT_EQ(startup->m_stThreadMsg.eDir, E_DIR_REQUEST);
    EXPECT_EQ(startup->tokenRouting(), E_TOKEN_ROUTING_LOAD);
    EXPECT_FALSE(handler->bRunEngineStopped());
  }
};
