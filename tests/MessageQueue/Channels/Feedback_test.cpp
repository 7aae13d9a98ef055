/*
 * Checks that a notice about received data travels back to the thread the data came from. Two
 * complete channels share an exchange, and the notice takes its destination from entry 0 of the
 * received message's route, its sender from the channel passed in, and its command and parameter
 * from the arguments. A refused notice costs one warning and is not reported to the caller.
 */
#include "MessageQueue/Channels/Feedback.h"

#include <gtest/gtest.h>

#include "../CapturedLog.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"

namespace {

TEST(Feedback, NoticeGoesBackToTheSourceOfTheData) {
  auto exchange = std::make_shared<Exchange>();
  auto udp = createBoostChannel(exchange, E_THREAD_UDP);
  auto dsp = createBoostChannel(exchange, E_THREAD_DSP_CORE);

  MessagePtr data(new Message());
  data->appendDestination(E_THREAD_UDP);
  // The send writes E_THREAD_DSP_CORE into entry 0 of the route, which is what later directs the
  // notice back.
  dsp->sendMessage(data);
  MessagePtr received = udp->receiveMessageNonBlocking();
  ASSERT_TRUE(received);

  sendFeedbackNotification(udp, E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE, *received, 3);
  MessagePtr notice = dsp->receiveMessageNonBlocking();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(notice->m_stThreadMsg.eMsgFormat, E_FORMAT_BINARY);
  EXPECT_EQ(notice->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE);
  EXPECT_EQ(notice->m_stThreadMsg.u32MsgParam, 3u);
  EXPECT_EQ(notice->source(), E_THREAD_UDP);
  EXPECT_EQ(notice->currentDestination(), E_THREAD_DSP_CORE);
  // The notice's route is just [E_THREAD_UDP, E_THREAD_DSP_CORE] with the index on 1, so no reply
  // hop follows.
  EXPECT_TRUE(notice->isLastDestination());
}

TEST(Feedback, NoticeRefusedByAClosedQueueIsDropped) {
  auto exchange = std::make_shared<Exchange>();
  auto udp = createBoostChannel(exchange, E_THREAD_UDP);
  auto dsp = createBoostChannel(exchange, E_THREAD_DSP_CORE);
  Message received;
  // Setting entry 0 by hand replaces a real send, as the source is the part of the route that the
  // notice needs.
  received.m_stThreadMsg.eDestinations[0] = E_THREAD_DSP_CORE;
  dsp->close();
  CapturedLog log;
  sendFeedbackNotification(udp, E_CMD_TEACH_PLUS_IMAGE_QUEUED_IN_SE, received, 0);
  EXPECT_EQ(log.text(), "[Warning][MessageQueue/Channels/BoostQueue:24] Queue closed\n");
}

}  // namespace
