#include "web/RequestApi.h"

#include <gtest/gtest.h>

#include <thread>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"

namespace {

// A command thread that answers the project change by number with `dir`.
int loadThrough(EnumDirection dir, uint32_t number, uint32_t* seen) {
  std::shared_ptr<Channel> command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  std::thread responder([&] {
    MessagePtr m = command->receiveMessageBlocking();
    if (!m) return;
    *seen = m->m_stThreadMsg.eMsgCmd == E_CMD_PROJECT_LOAD_DSP ? m->m_stThreadMsg.u32MsgParam : 0;
    m->m_stThreadMsg.eDir = dir;
    command->sendMessage(m);
  });
  const int result = s32system_LoadProject_Number(number);
  responder.join();
  return result;
}

TEST(RequestApi, LoadProjectNumberWaitsForTheReply) {
  g_exchange = std::make_shared<Exchange>();
  uint32_t seen = 0;
  EXPECT_EQ(loadThrough(E_DIR_REPLY_OK, 3, &seen), 0);
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(loadThrough(E_DIR_REPLY_ERROR, 4, &seen), 1);
  // Without a command thread nothing is sent and nothing is waited for.
  EXPECT_EQ(s32system_LoadProject_Number(5), 1);
  g_exchange.reset();
}

}  // namespace
