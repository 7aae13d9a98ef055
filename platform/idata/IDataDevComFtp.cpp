/*
 * Keeps one FTP proxy for the whole class in a function-local slot, built on first use.
 */
#include "platform/idata/IDataDevComFtp.h"

#include "platform/idata/ProxySlot.h"

namespace {

ProxySlot<IFtp>& slot() {
  static ProxySlot<IFtp> instance;
  return instance;
}

}  // namespace

void IDataDevComFtp::vSetProxy(std::shared_ptr<IFtp> proxy) { slot().set(std::move(proxy)); }

std::shared_ptr<IFtp> IDataDevComFtp::getProxy() { return slot().get(); }
