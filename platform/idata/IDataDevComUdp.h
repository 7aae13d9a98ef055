#pragma once
// The tree's UDP output device; its sender is the proxy installed for all of them.

#include <memory>

#include "platform/idata/IData.h"
#include "platform/idata/IUdp.h"

class IDataDevComUdp : public IData {
 public:
  explicit IDataDevComUdp(const std::string& description = "Device Com Udp")
      : IData(description) {}

  static void vSetProxy(std::shared_ptr<IUdp> proxy);
  // Null before the first installation.
  static std::shared_ptr<IUdp> getProxy();
};
