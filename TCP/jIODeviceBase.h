#pragma once
// What every socket device has: an open mode and a device id.

#include <unistd.h>

#include <cstdint>

#include "MessageQueue/TcpResult.h"
#include "utils/UniqueFd.h"

enum eOpenModeFlag : int32_t {
  E_OPEN_MODE_CLOSED = 0,
  E_OPEN_MODE_READ = 1,
  E_OPEN_MODE_WRITE = 2,
  E_OPEN_MODE_READ_WRITE = 3,  // what every endpoint opens with
};

enum eDeviceID : int32_t {
  E_DEVICE_ID_NONE = 0,
};

// Closes a socket now where the caller reports the close's result (UniqueFd's
// own close cannot): 0, also for none, or E_TCP_CLOSE. The descriptor is given up
// either way.
inline eResult eCloseDescriptor(UniqueFd& fd) {
  if (!fd.isValid()) return E_TCP_OK;
  return ::close(fd.release()) == 0 ? E_TCP_OK : E_TCP_CLOSE;
}

// Owned by one thread; not locked.
class jIODeviceBase {
 public:
  virtual ~jIODeviceBase() = default;

  // 0, or 1 when already open.
  virtual eResult eOpen(eOpenModeFlag mode) {
    if (bIsOpen()) return static_cast<eResult>(1);
    m_eOpenModeFlag = mode;
    return E_TCP_OK;
  }
  // 0, or 1 when not open.
  virtual eResult eClose() {
    if (!bIsOpen()) return static_cast<eResult>(1);
    m_eOpenModeFlag = E_OPEN_MODE_CLOSED;
    return E_TCP_OK;
  }
  bool bIsOpen() const { return m_eOpenModeFlag != E_OPEN_MODE_CLOSED; }

 protected:
  static bool bIsValidMode(eOpenModeFlag mode) {
    return mode >= E_OPEN_MODE_READ && mode <= E_OPEN_MODE_READ_WRITE;
  }

  eOpenModeFlag m_eOpenModeFlag = E_OPEN_MODE_CLOSED;
  eDeviceID m_eDeviceID = E_DEVICE_ID_NONE;
};
