/*
 * Keeps one UDP proxy for the whole class in a function-local slot, built on first use.
 */
#include "platform/idata/IDataDevComUdp.h"

#include "platform/idata/ProxySlot.h"

namespace {

ProxySlot<IUdp>& slot() {
  static ProxySlot<IUdp> instance;
  return instance;
}

}  // namespace

void IDataDevComUdp::vSetProxy(std::shared_ptr<IUdp> proxy) { slot().set(std::move(proxy)); }

std::shared_ptr<IUdp> IDataDevComUdp::getProxy() { return slot().get(); }
