// The proxy set a project load installs.

#include "evaluation/OutputProxies.h"

#include <gtest/gtest.h>

#include "evaluation/FtpProxySender.h"
#include "evaluation/NullProxies.h"
#include "evaluation/TcpIpcDirectSender.h"
#include "evaluation/UdpIpcProxySender.h"
#include "platform/idata/IDataDevCom.h"
#include "tests/evaluation/ProxyChannels.h"
#include "utils/Env.h"

namespace {

using OutputProxiesTest = ProxyChannels;

// The order of the two modes matters: play comes last, so its null proxies are still installed for
// the sends after the loop.
TEST_F(OutputProxiesTest, TeachPlusPlayKeepsOnlyTheTcpOutput) {
  for (bool play : {false, true}) {
    setNewIDataComDeviceProxies(evaluation, play, Env::real());
    EXPECT_TRUE(dynamic_cast<TcpIpcDirectSender*>(IDataDevComTcpIp::getProxy().get()));
    // Each pair of checks ties the proxy type to the mode in both directions: the null type
    // exactly when playing, the real sender exactly when not.
    EXPECT_EQ(dynamic_cast<NullUdpProxy*>(IDataDevComUdp::getProxy().get()) != nullptr, play);
    EXPECT_EQ(dynamic_cast<UdpIpcProxySender*>(IDataDevComUdp::getProxy().get()) != nullptr, !play);
    EXPECT_EQ(dynamic_cast<NullFtpProxy*>(IDataDevComFtp::getProxy().get()) != nullptr, play);
    EXPECT_EQ(dynamic_cast<FtpProxySender*>(IDataDevComFtp::getProxy().get()) != nullptr, !play);
  }
  // Played data leaves nothing behind.
  IDataDevComUdp::getProxy()->sendData("x");
  // Running the state machine after the send gives the proxy its chance to forward the data, so
  // the empty channels below mean it was discarded and not just delayed.
  IDataDevComUdp::getProxy()->runStateMachine();
  IDataDevComFtp::getProxy()->sendStringData("x");
  IDataDevComFtp::getProxy()->runStateMachine();
  EXPECT_FALSE(udp->receiveMessageNonBlocking());
  EXPECT_FALSE(command->receiveMessageNonBlocking());
  // With the null proxy there is no image buffer to fill, so callers get a null pointer.
  EXPECT_EQ(IDataDevComFtp::getProxy()->getImageDataPlaceholder(16), nullptr);
}

TEST_F(OutputProxiesTest, EachLoadGetsFreshSenders) {
  setNewIDataComDeviceProxies(evaluation, false, Env::real());
  // Weak pointers observe the first senders without owning them. A shared pointer here would keep
  // them alive and hide whether the second load released them.
  std::weak_ptr<ITcp> first = IDataDevComTcpIp::getProxy();
  std::weak_ptr<IFtp> firstFile = IDataDevComFtp::getProxy();
  setNewIDataComDeviceProxies(evaluation, false, Env::real());
  EXPECT_TRUE(first.expired());  // its server closed with it
  EXPECT_TRUE(firstFile.expired());
}

}  // namespace
