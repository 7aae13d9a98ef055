#include "MessageQueue/Channels/Feedback.h"

void sendFeedbackNotification(const std::shared_ptr<Channel>& ownChannel, EnumMsgCmd command,
                              const Message& received, unsigned param) {
  MessagePtr notice =
      Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY, command, {received.source()});
  notice->m_stThreadMsg.u32MsgParam = param;
  ownChannel->sendMessage(notice);
  // A closed queue leaves the notice here; it goes with `notice`.
}
