#pragma once
// The tree's file output device; its sender is the proxy installed for all of them.

#include <memory>

#include "platform/idata/IData.h"
#include "platform/idata/IFtp.h"

class IDataDevComFtp : public IData {
 public:
  explicit IDataDevComFtp(const std::string& description = "Device Com Ftp")
      : IData(description) {}

  static void vSetProxy(std::shared_ptr<IFtp> proxy);
  // Null before the first installation.
  static std::shared_ptr<IFtp> getProxy();
};
