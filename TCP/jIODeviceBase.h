#pragma once
// What every socket device has: an open mode and a device id.

#include <cstdint>

#include "MessageQueue/TcpResult.h"

enum eOpenModeFlag : int32_t {
  E_OPEN_MODE_CLOSED = 0,
  E_OPEN_MODE_READ = 1,
  E_OPEN_MODE_WRITE = 2,
  E_OPEN_MODE_READ_WRITE = 3,  // what every endpoint opens with
};

enum eDeviceID : int32_t {
  E_DEVICE_ID_NONE = 0,
};

// Owned by one thread; not locked.
class jIODeviceBase {
 public:
  virtual ~jIODeviceBase() = default;

  // 0, or 1 when already open.
  virtual eResult eOpen(eOpenModeFlag mode);
  // 0, or 1 when not open.
  virtual eResult eClose();
  bool bIsOpen() const { return m_eOpenModeFlag != E_OPEN_MODE_CLOSED; }

 protected:
  static bool bIsValidMode(eOpenModeFlag mode) {
    return mode >= E_OPEN_MODE_READ && mode <= E_OPEN_MODE_READ_WRITE;
  }

  eOpenModeFlag m_eOpenModeFlag = E_OPEN_MODE_CLOSED;
  eDeviceID m_eDeviceID = E_DEVICE_ID_NONE;
};
