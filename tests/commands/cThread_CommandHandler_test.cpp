// The command thread running on its own, with an evaluation side on another thread.

#include "commands/cThread_CommandHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "runtime/RunningThread.h"
#include "runtime/ThreadManager.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/Env.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

using namespace std::chrono_literals;

// Answers every request OK and records what came, with its route.
class FakeEvaluation {
 public:
  // The thread starts inside the initializer list and calls run() at once, so the channel must
  // already be in place. Members are initialized in declaration order, not in the order written
  // here.
  explicit FakeEvaluation(std::shared_ptr<Channel> channel)
      : m_channel(std::move(channel)), m_thread([this] { run(); }) {}
  // run() leaves its loop only when the blocking receive yields an empty pointer, so the channel
  // is closed before the join. Joining first would wait forever.
  ~FakeEvaluation() {
    m_channel->close();
    m_thread.join();
  }
  // Returns a copy made under the lock, so the test thread can walk through it while run() goes on
  // appending.
  std::vector<std::pair<EnumMsgCmd, EnumThreadID>> seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  void run() {
    while (MessagePtr m = m_channel->receiveMessageBlocking()) {
      {
        // The lock covers only the append and is released before the reply goes out. Recording
        // before replying means that whoever holds a reply can already find its request in seen().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.emplace_back(m->m_stThreadMsg.eMsgCmd, m->source());
      }
      // The received message itself becomes the reply: direction and data are overwritten and it
      // goes back through the same channel. The source has to be recorded before that.
      m->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
      m->setData("evaluated");
      m_channel->sendMessage(m);
    }
  }

  std::shared_ptr<Channel> m_channel;
  std::mutex m_mutex;
  std::vector<std::pair<EnumMsgCmd, EnumThreadID>> m_seen;  // guarded by m_mutex
  // Must stay the last member. Declared earlier, it would let run() use the mutex and the vector
  // before they are constructed.
  std::thread m_thread;
};

// Polls every millisecond for up to five seconds and gives an empty pointer on timeout, so a
// missing reply fails the caller's ASSERT_TRUE instead of hanging the test.
MessagePtr waitFor(Channel& channel) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (MessagePtr m = channel.receiveMessageNonBlocking()) return m;
    std::this_thread::sleep_for(1ms);
  }
  return MessagePtr();
}

// Builds the request from one TAVO text, used twice: parsed into the header that configures the
// message, and kept as its data. The route to the command thread is set here, but the caller still
// has to send the message.
MessagePtr request(EnumMsgCmd cmd) {
  const std::string text =
      std::string("<TAVO DIR=\"Request\" CMD=\"") + TavoHeader::commandText(cmd) + "\"/>";
  MessagePtr m(new Message());
  TavoHeader h;
  h.fromString(text);
  m->configure(h);
  m->setData(text);
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  return m;
}

// Reads the attribute from the message's data by parsing it as a header again, so a check sees the
// reply text itself and not only the eDir field.
std::string attribute(const Message& m, const char* name) {
  TavoHeader h;
  h.fromVector(m.data());
  std::string value;
  h.getAttribute(name, value);
  return value;
}

// The load handler stops the run engine and then throws. The test expects an error reply, a normal
// answer to the next request on the same thread, and a run engine that is no longer held stopped
// afterwards.
TEST(cThread_CommandHandler, AFailedLoadLeavesTheThreadServingAndTheRunEngineReleased) {
  g_exchange = std::make_shared<Exchange>();
  std::shared_ptr<Channel> command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  std::shared_ptr<Channel> tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
  auto evaluation = std::make_unique<FakeEvaluation>(createBoostChannel(g_exchange, E_THREAD_DSP_CORE));
  const PrivateRoots roots;
  WebVisualization::VisualizationARMImpl visualization(command, roots.files());
  GuardedProjectOwner owner;
  CapturedLog log;
  {
    auto runnable = std::make_shared<cThread_CommandHandler>(
        command, visualization, E_THREAD_COMMAND, std::vector<std::string>{}, owner, roots.files(),
        Env::real());
    // The local shared pointer keeps the handler alive to the end of the block, so the reference
    // is still valid in the check after the thread has been joined.
    CommandHandler& handler = runnable->handler();
    // The same handler sees requests on their way in and replies on their way back, so eDir
    // decides the branch. It is installed before RunningThread starts, so no message can arrive
    // ahead of it.
    handler.vSetGroupHandler(0x2000, [&handler](MessagePtr& m) -> eTCP_RESULT {
      const ThreadMsg& t = m->m_stThreadMsg;
      if (t.eMsgCmd == E_CMD_PROJECT_LOAD && t.eDir == E_DIR_REQUEST) {
        // A refused stop returns without throwing, so the expected "corrupt project" log line
        // would be missing and the test would fail.
        if (!handler.bStopRunEngine()) return E_TCP_GENERAL;
        throw std::runtime_error("corrupt project");
      }
      if (t.eDir == E_DIR_REQUEST) {
        // E_CMD_PROJECT_INIT_DSP_SE gets no further hop here, yet the expected list below has it
        // reach the evaluation once, with the command thread as source.
        if (t.eMsgCmd != E_CMD_PROJECT_INIT_DSP_SE) m->sendNextToAndGetReply(E_THREAD_DSP_CORE);
        return E_TCP_OK;
      }
      // FakeEvaluation answers this command too. Its reply is set back to single ended and no
      // reply text is built for it.
      if (t.eMsgCmd == E_CMD_PROJECT_INIT_DSP_SE) {
        m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
        return E_TCP_OK;
      }
      handler.setStandardReplyHeader(m);
      // For the name request the data is the "evaluated" written by FakeEvaluation, which the test
      // later reads back as NAME.
      handler.header.setAttribute("NAME", m->getDataString());
      handler.storeTavoHeader(m, true);
      return E_TCP_OK;
    });
    RunningThread thread(runnable, 0);

    MessagePtr load = request(E_CMD_PROJECT_LOAD);
    tcp->sendMessage(load);
    MessagePtr reply = waitFor(*tcp);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
    EXPECT_EQ(attribute(*reply, "Error"), "Tavo Execution Error");

    MessagePtr name = request(E_CMD_PROJECT_GET_NAME);
    tcp->sendMessage(name);
    reply = waitFor(*tcp);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
    EXPECT_EQ(attribute(*reply, "NAME"), "evaluated");
    thread.stopAndJoinAndDelete();
    // Read only after the join, so the command thread can no longer change the state while it is
    // checked.
    EXPECT_FALSE(handler.bRunEngineStopped());
  }
  // The browser half's request for the fresh page's data travels beside the others.
  // It may arrive after the name request.
  std::vector<std::pair<EnumMsgCmd, EnumThreadID>> seen;
  int browserRequests = 0;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  do {
    // Each pass starts over from a full copy of the record, so list and counter are reset first.
    // Otherwise earlier entries would be counted again.
    seen.clear();
    browserRequests = 0;
    for (const auto& entry : evaluation->seen()) {
      if (entry.first == E_CMD_VISUALIZATION_GET_TREE_DATA) {
        ++browserRequests;
      } else {
        seen.push_back(entry);
      }
    }
    if (browserRequests > 0) break;
    std::this_thread::sleep_for(1ms);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(browserRequests, 1);
  // E_CMD_PROJECT_LOAD is absent because the handler throws before giving it a hop to the
  // evaluation. The name request keeps E_THREAD_TCP as its source although the command thread
  // passed it on.
  const std::vector<std::pair<EnumMsgCmd, EnumThreadID>> expected = {
      {E_CMD_PROJECT_INIT_DSP_SE, E_THREAD_COMMAND},
      {E_CMD_RUNENGINE_STOP, E_THREAD_COMMAND_PROJECT_CHANGE_NOTIFICATION_CHANNEL},
      {E_CMD_PROJECT_CLEAR, E_THREAD_COMMAND},
      {E_CMD_PROJECT_GET_NAME, E_THREAD_TCP},
  };
  EXPECT_EQ(seen, expected);
  // The evaluation goes first: its destructor closes its channel and joins its thread, so that
  // thread is gone before the test drops its channels and the global exchange.
  evaluation.reset();
  command.reset();
  tcp.reset();
  g_exchange.reset();
  EXPECT_TRUE(log.contains("[E_THREAD_COMMAND]: Thread started"));
  EXPECT_TRUE(log.contains("Error: command (E_CMD_PROJECT_LOAD) failed: corrupt project"));
  EXPECT_TRUE(log.contains("[E_THREAD_COMMAND]: Thread finished"));
}

TEST(cThread_CommandHandler, StartedAtStartUpItAnswersRequests) {
  g_exchange = std::make_shared<Exchange>();
  std::shared_ptr<Channel> command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  std::shared_ptr<Channel> tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
  auto evaluation = std::make_unique<FakeEvaluation>(createBoostChannel(g_exchange, E_THREAD_DSP_CORE));
  WebVisualization::VisualizationARMImpl visualization(command, Env::real().files());
  GuardedProjectOwner owner;
  {
    CapturedLog log;
    ThreadManager threads;
    // No handler is installed by the test here, so the reply with DIR and STATE comes from what
    // startCommandThread sets up by itself.
    startCommandThread(threads, command, visualization, {}, owner, Env::real().files(), Env::real());
    ASSERT_EQ(threads.size(), 1u);
    MessagePtr stateGet = request(E_CMD_STATE_GET);
    tcp->sendMessage(stateGet);
    MessagePtr reply = waitFor(*tcp);
    ASSERT_TRUE(reply);
    EXPECT_EQ(attribute(*reply, "DIR"), "ReplyOk");
    EXPECT_FALSE(attribute(*reply, "STATE").empty());
    // The command thread is stopped while the evaluation still runs, so a request it has open
    // there can still be answered.
    threads.stopAll();
  }
  evaluation.reset();
  command.reset();
  tcp.reset();
  g_exchange.reset();
}

}  // namespace
