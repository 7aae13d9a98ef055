/*
 * Hands the latest pending text to the UDP thread as a binary message; a newer text replaces one
 * not yet sent.
 */
#include "evaluation/UdpIpcProxySender.h"

UdpIpcProxySender::UdpIpcProxySender(std::shared_ptr<Channel> channel)
    : m_oChannel(std::move(channel), BOUNDED_CHANNEL_DEFAULT_SIZE) {
  m_oPending.reserve(2048);
}

void UdpIpcProxySender::runStateMachine() {
  if (m_oPending.empty()) return;
  MessagePtr message = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                     E_CMD_PROCESS_DATA_UDP_SEND_DATA_SE, {E_THREAD_UDP});
  message->setData(m_oPending);
  // Cleared before the send, so a discarded text is not tried again.
  m_oPending.clear();
  m_oChannel.sendOrDiscardMessage(message);
}
