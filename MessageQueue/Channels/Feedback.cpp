#include "MessageQueue/Channels/Feedback.h"

void sendFeedbackNotification(const std::shared_ptr<Channel>& ownChannel, EnumMsgCmd command,
                              const Message& received, unsigned param) {
  MessagePtr notice(new Message());
  notice->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  notice->m_stThreadMsg.eMsgFormat = E_FORMAT_BINARY;
  notice->m_stThreadMsg.eMsgCmd = command;
  notice->m_stThreadMsg.u32MsgParam = param;
  notice->appendDestination(received.source());
  ownChannel->sendMessage(notice);
  // A closed queue leaves the notice here; it goes with `notice`.
}
