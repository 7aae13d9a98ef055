#pragma once
// The tree's TCP output device; its sender is the proxy installed for all of them.

#include <memory>

#include "platform/idata/IData.h"
#include "platform/idata/ITcp.h"

class IDataDevComTcpIp : public IData {
 public:
  explicit IDataDevComTcpIp(const std::string& description = "Device Com TcpIp")
      : IData(description) {}

  static void vSetProxy(std::shared_ptr<ITcp> proxy);
  // Null before the first installation.
  static std::shared_ptr<ITcp> getProxy();
};
