// The UDP output proxy: texts to the UDP endpoint, at most five in flight.

#include "evaluation/UdpIpcProxySender.h"

#include <gtest/gtest.h>

#include "tests/evaluation/ProxyChannels.h"

namespace {

using UdpIpcProxySenderTest = ProxyChannels;

// Plays both ends of the proxy's credit scheme: sendData leaves a text pending, runStateMachine
// sends it for one credit, and replyReceived gives a credit back. Taking messages off the channel
// returns none.
TEST_F(UdpIpcProxySenderTest, TheSixthTextWithoutACreditBackIsDropped) {
  UdpIpcProxySender proxy(evaluation);
  for (int i = 0; i < 6; ++i) {
    proxy.sendData("r" + std::to_string(i));
    proxy.runStateMachine();
  }
  proxy.runStateMachine();  // nothing pending: nothing sent
  for (int i = 0; i < 5; ++i) {
    MessagePtr m = udp->receiveMessageNonBlocking();
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_UDP_SEND_DATA_SE);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
    EXPECT_EQ(std::string(m->data().begin(), m->data().end()), "r" + std::to_string(i));
  }
  EXPECT_FALSE(udp->receiveMessageNonBlocking());
  // Just r5 counts as dropped; the seventh pass did not try it again.
  EXPECT_EQ(proxy.boundedChannel().stats().dropped, 1u);
  // One credit back is enough for one more text.
  proxy.replyReceived();
  proxy.sendData("again");
  proxy.runStateMachine();
  EXPECT_TRUE(udp->receiveMessageNonBlocking());
}

}  // namespace
