#include "platform/idata/IDataDevCom.h"

#include <gtest/gtest.h>

namespace {

class CountingUdp : public IUdp {
 public:
  explicit CountingUdp(int* alive) : m_alive(alive) { ++*m_alive; }
  ~CountingUdp() override { --*m_alive; }
  void sendData(const std::string&) override {}
  void replyReceived() override {}
  void runStateMachine() override {}

 private:
  int* m_alive;
};

TEST(IDataDevCom, InstallingAProxyReleasesThePreviousOne) {
  int alive = 0;
  EXPECT_EQ(IDataDevComUdp::getProxy(), nullptr);
  IDataDevComUdp::vSetProxy(std::make_shared<CountingUdp>(&alive));
  auto first = IDataDevComUdp::getProxy();
  ASSERT_NE(first, nullptr);
  first.reset();
  IDataDevComUdp::vSetProxy(std::make_shared<CountingUdp>(&alive));
  EXPECT_EQ(alive, 1);
  IDataDevComUdp::vSetProxy(nullptr);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(IDataDevComTcpIp::getProxy(), nullptr);
  EXPECT_EQ(IDataDevComFtp::getProxy(), nullptr);
}

}  // namespace
