/*
 * Keeps one TCP proxy for the whole class in a function-local slot, built on first use.
 */
#include "platform/idata/IDataDevComTcpIp.h"

#include "platform/idata/ProxySlot.h"

namespace {

ProxySlot<ITcp>& slot() {
  static ProxySlot<ITcp> instance;
  return instance;
}

}  // namespace

void IDataDevComTcpIp::vSetProxy(std::shared_ptr<ITcp> proxy) { slot().set(std::move(proxy)); }

std::shared_ptr<ITcp> IDataDevComTcpIp::getProxy() { return slot().get(); }
