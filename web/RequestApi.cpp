#include "web/RequestApi.h"

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "MessageQueue/Message.h"
#include "utils/Debug.h"

namespace {

// Sends `request` to the command thread and back; true for an OK reply.
bool askCommandThread(MessagePtr request) {
  // A lost request is only logged: without a command thread no reply would come.
  if (!g_exchange || !g_exchange->findChannel(E_THREAD_COMMAND)) return false;
  std::shared_ptr<Channel> channel = createAnonymousBoostChannel(g_exchange);
  if (!request->sendNextToAndGetReply(E_THREAD_COMMAND)) return false;
  channel->sendMessage(request);
  MessagePtr reply = channel->receiveMessageBlocking();
  return reply && reply->m_stThreadMsg.eDir == E_DIR_REPLY_OK;
}

}  // namespace

int s32system_LoadProject_Number(uint32_t number) {
  MessagePtr request = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROJECT_LOAD_DSP);
  request->m_stThreadMsg.u32MsgParam = number;
  return askCommandThread(std::move(request)) ? 0 : 1;
}
