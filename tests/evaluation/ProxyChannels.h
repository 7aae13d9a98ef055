#pragma once
// The evaluation channel the output proxies send on, and the command and UDP
// channels their messages reach, over a fresh exchange.

#include <gtest/gtest.h>

#include <memory>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "platform/idata/IDataDevCom.h"
#include "runtime/DeviceState.h"

// Leaves no proxy installed for the next test.
inline void clearOutputProxies() {
  IDataDevComUdp::vSetProxy(nullptr);
  IDataDevComTcpIp::vSetProxy(nullptr);
  IDataDevComFtp::vSetProxy(nullptr);
}

class ProxyChannels : public testing::Test {
 protected:
  void SetUp() override {
    g_stDeviceState.store(0);
    g_exchange = std::make_shared<Exchange>();
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    udp = createBoostChannel(g_exchange, E_THREAD_UDP);
  }
  void TearDown() override {
    clearOutputProxies();
    evaluation.reset();
    command.reset();
    udp.reset();
    g_exchange.reset();
    g_stDeviceState.store(0);
  }

  std::shared_ptr<Channel> evaluation;
  std::shared_ptr<Channel> command;
  std::shared_ptr<Channel> udp;
};
