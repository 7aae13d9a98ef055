#pragma once
// The tree's output devices. A device's sender is the proxy installed for every
// device of its kind; installing a proxy releases the previous one. Safe for any
// thread.

#include <memory>
#include <mutex>
#include <string>

#include "platform/idata/IData.h"
#include "platform/idata/IFtp.h"
#include "platform/idata/ITcp.h"
#include "platform/idata/IUdp.h"

template <typename Proxy>
class IDataDevCom : public IData {
 public:
  explicit IDataDevCom(const std::string& description) : IData(description) {}

  static void vSetProxy(std::shared_ptr<Proxy> proxy) {
    Slot& slot = theSlot();
    std::shared_ptr<Proxy> previous;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      previous.swap(slot.proxy);
      slot.proxy = std::move(proxy);
    }
    // The previous proxy goes after the lock: its release may close a server.
  }
  // Null before the first installation.
  static std::shared_ptr<Proxy> getProxy() {
    Slot& slot = theSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.proxy;
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<Proxy> proxy;  // guarded by mutex
  };
  static Slot& theSlot() {
    static Slot slot;
    return slot;
  }
};

class IDataDevComFtp : public IDataDevCom<IFtp> {
 public:
  explicit IDataDevComFtp(const std::string& description = "Device Com Ftp")
      : IDataDevCom(description) {}
};

class IDataDevComTcpIp : public IDataDevCom<ITcp> {
 public:
  explicit IDataDevComTcpIp(const std::string& description = "Device Com TcpIp")
      : IDataDevCom(description) {}
};

class IDataDevComUdp : public IDataDevCom<IUdp> {
 public:
  explicit IDataDevComUdp(const std::string& description = "Device Com Udp")
      : IDataDevCom(description) {}
};
