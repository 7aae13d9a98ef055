/*
 * Replaces the TCP, UDP and file output proxies through static setters: TCP the same way in each
 * mode, the other two by mode.
 */
#include "evaluation/OutputProxies.h"

#include "evaluation/FtpProxySender.h"
#include "evaluation/NullProxies.h"
#include "evaluation/TcpIpcDirectSender.h"
#include "evaluation/UdpIpcProxySender.h"
#include "platform/idata/IDataDevCom.h"

void setNewIDataComDeviceProxies(const std::shared_ptr<Channel>& channel, bool teachPlusPlay,
                                 Env& env) {
  // The old server goes first, so that a new one may take its port.
  IDataDevComTcpIp::vSetProxy(nullptr);
  IDataDevComTcpIp::vSetProxy(std::make_shared<TcpIpcDirectSender>(env));
  // Without a channel the UDP and file senders would have no way out, so the null ones serve then
  // too.
  if (teachPlusPlay || !channel) {
    IDataDevComUdp::vSetProxy(std::make_shared<NullUdpProxy>());
    IDataDevComFtp::vSetProxy(std::make_shared<NullFtpProxy>());
    return;
  }
  IDataDevComUdp::vSetProxy(std::make_shared<UdpIpcProxySender>(channel));
  IDataDevComFtp::vSetProxy(std::make_shared<FtpProxySender>(channel));
}
