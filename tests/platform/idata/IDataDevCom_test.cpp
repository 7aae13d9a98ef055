/*
 * Covers the sender proxies that output devices share through static slots, and what a TCP device
 * passes to its sender during a run. A test installs a proxy, uses it and installs null at the
 * end, because the slot outlives the test.
 */
#include "platform/idata/IDataDevCom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"

namespace {

class CountingUdp : public IUdp {
 public:
  // The count lives outside the object so that it can still be read after the proxy is destroyed.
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
  // getProxy returns shared ownership. Kept any longer, this copy would hold the first proxy alive
  // and the count below would be 2.
  first.reset();
  IDataDevComUdp::vSetProxy(std::make_shared<CountingUdp>(&alive));
  EXPECT_EQ(alive, 1);
  IDataDevComUdp::vSetProxy(nullptr);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(IDataDevComTcpIp::getProxy(), nullptr);
  EXPECT_EQ(IDataDevComFtp::getProxy(), nullptr);
}


// What a TCP output device hands its sender at each run.
class RecordingTcp : public ITcp {
 public:
  void setPort(int port) override { this->port = port; }
  void setConnections(int count) override { connections = count; }
  void setIsActive(bool on) override { active = on; }
  void setIsBlockingMode(bool) override {}
  void setIsFirstTime(bool on) override { firstTimes.push_back(on); }
  void sendData(const std::string& text) override { texts.push_back(text); }
  void runStateMachine() override { ++runs; }
  void replyReceived() override {}
  void checkConnections() override {}
  int errorCode() const override { return 0; }
  int port = 0, connections = 0, runs = 0;
  bool active = false;
  std::vector<bool> firstTimes;
  std::vector<std::string> texts;
};

TEST(IDataDevCom, EachRunOfATcpOutputHandsItsSettingsAndTextToTheSender) {
  auto sender = std::make_shared<RecordingTcp>();
  IDataDevComTcpIp::vSetProxy(sender);
  IDataDevComTcpIp device;
  // The test relies on child order: the port is the first child, the text the last.
  auto* port = dynamic_cast<IDataBasicInt*>(device.children()[0]);
  ASSERT_NE(port, nullptr);
  port->setValue(33000);
  IDataBasicString source("Result", E_IO_TYPE_RESULT, "7");
  device.children().back()->vSetDynamic(&source);  // "Text" linked to a result
  device.vRun(IData::kRunModeNormal);
  // An empty text is sent as it is, while \"7\" gets a line end appended and goes out as
  // \"7\\r\\n\".
  source.assign("");
  device.vRun(IData::kRunModeNormal);
  // The slot is emptied before the checks; the local pointer keeps the recorder alive for them.
  IDataDevComTcpIp::vSetProxy(nullptr);
  EXPECT_EQ(sender->port, 33000);
  EXPECT_EQ(sender->connections, 1);
  EXPECT_TRUE(sender->active);
  // The first-time flag is set for the first run and cleared for the second.
  EXPECT_EQ(sender->firstTimes, (std::vector<bool>{true, false}));
  EXPECT_EQ(sender->texts, (std::vector<std::string>{"7\r\n", ""}));
  EXPECT_EQ(sender->runs, 2);
  // The source was declared after the device and is destroyed first, so the link is cut while both
  // exist.
  device.children().back()->vResetDynamic();
}

}  // namespace
