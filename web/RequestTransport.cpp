// How the request API's messages travel: a waiting request and its reply, and the
// two one-way messages.

#include <chrono>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Exchange.h"
#include "web/RequestApi.h"
#include "web/RequestWaits.h"

std::shared_ptr<Channel> displayChannel;

void sendRequestAndGetReply(MessagePtr& reply, MessagePtr&& request, EnumThreadID) {
  using Clock = std::chrono::steady_clock;
  reply.reset();
  if (!request) return;
  // A hop without channel would drop the request silently: nobody to wait for.
  if (!g_exchange || !g_exchange->findChannel(request->nextDestination())) return;
  RequestWaits& waits = requestWaits();
  const std::shared_ptr<Channel> channel = waits.open(g_exchange);
  if (!channel) return;  // shutting down
  const uint32_t u32Id = request->getNewID();
  const Clock::time_point deadline = Clock::now() + waits.timeout();
  channel->sendMessage(request);
  // A request left with us was refused (no command channel, or it is closed).
  for (bool bWaiting = !request; bWaiting;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    MessagePtr received = channel->receiveMessageFor(left);
    if (!received) break;  // timed out or closed
    // The late reply of an earlier call that had this channel's id is not ours.
    if (received->m_stThreadMsg.u32MsgID == u32Id) {
      reply = std::move(received);
      bWaiting = false;
    }
  }
  waits.release(channel);
}

int s32system_SetInput(unsigned input) {
  const std::shared_ptr<Channel> channel = std::atomic_load(&displayChannel);
  if (!channel) return 1;
  MessagePtr notice = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                    E_CMD_PROCESS_DATA_FROM_DISPLAY_SE);
  if (!notice->appendDestination(E_THREAD_DSP_CORE)) return 1;
  // The evaluation side reads exactly these six bytes and refuses fewer.
  uint8_t bytes[6] = {};
  if (input < sizeof bytes) bytes[input] = 1;
  notice->setData(bytes, sizeof bytes);
  channel->sendMessage(notice);
  return notice ? 1 : 0;
}
