#pragma once
// The tree's output devices. A device's sender is the proxy installed for every
// device of its kind; installing a proxy releases the previous one. Safe for any
// thread.

#include <memory>
#include <string>

#include "platform/idata/IData.h"
#include "platform/idata/IFtp.h"
#include "platform/idata/ITcp.h"
#include "platform/idata/IUdp.h"
#include "utils/Mutex.h"

template <typename Proxy>
class IDataDevCom : public IData {
 public:
  explicit IDataDevCom(const std::string& description) : IData(description) {}

  // The children run on this frame and the device's send on one of its own,
  // so that a deep chain of outputs holds only this small frame a level.
  void vRun(int mode) override {
    IData::vRun(mode);
    vSend();
  }

  static void vSetProxy(std::shared_ptr<Proxy> proxy) {
    Slot& slot = theSlot();
    std::shared_ptr<Proxy> previous;
    {
      MutexLock lock(slot.mutex);
      previous.swap(slot.proxy);
      slot.proxy = std::move(proxy);
    }
    // The previous proxy goes after the lock: its release may close a server.
  }
  // Null before the first installation.
  static std::shared_ptr<Proxy> getProxy() {
    Slot& slot = theSlot();
    MutexLock lock(slot.mutex);
    return slot.proxy;
  }

 protected:
  // Hands the settings and text to the proxy, after the children ran.
  virtual void vSend() = 0;

 private:
  struct Slot {
    Mutex mutex;
    std::shared_ptr<Proxy> proxy GUARDED_BY(mutex);
  };
  static Slot& theSlot() {
    static Slot slot;
    return slot;
  }
};

// The output devices' settings are value children, made by the constructors (a
// loaded project keeps them by name): a project sets them like any input, and may
// link "Text" (and the file output's "File Name") to a result, so that each run
// sends that result's text. Each run of a device hands its settings and text to
// the installed proxy and runs the proxy's state machine once; without a proxy a
// run does nothing. A text that is not empty goes out with "\r\n" after it.
class IDataDevComFtp : public IDataDevCom<IFtp> {
 public:
  static constexpr const char* kDestination = "Destination";  // 0 FTP server, 1 SD card
  static constexpr const char* kErrorBitSelector = "Error Bit Selector";
  static constexpr const char* kBaseName = "Base Name";
  static constexpr const char* kFileName = "File Name";
  static constexpr const char* kText = "Text";
  static constexpr const char* kImageType = "Image Type";  // 0 bmp, 1 jpg, 2 xyzi
  static constexpr const char* kImage = "Image";           // its bytes are the image; empty: none

  explicit IDataDevComFtp(const std::string& description = "Device Com Ftp");

 protected:
  void vSend() override;
};

class IDataDevComTcpIp : public IDataDevCom<ITcp> {
 public:
  static constexpr const char* kPort = "Port";
  static constexpr const char* kConnections = "Connections";
  static constexpr const char* kActive = "Active";
  static constexpr const char* kBlockingMode = "Blocking Mode";
  static constexpr const char* kText = "Text";

  explicit IDataDevComTcpIp(const std::string& description = "Device Com TcpIp");

 protected:
  void vSend() override;

 private:
  bool m_bFirstRun = true;  // until the first run has handed over the settings
};

class IDataDevComUdp : public IDataDevCom<IUdp> {
 public:
  static constexpr const char* kText = "Text";

  explicit IDataDevComUdp(const std::string& description = "Device Com Udp");

 protected:
  void vSend() override;
};
