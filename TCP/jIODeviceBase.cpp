/*
 * Tracks open and closed by the mode alone; a repeated open or close changes nothing.
 */
#include "TCP/jIODeviceBase.h"

eResult jIODeviceBase::eOpen(eOpenModeFlag mode) {
  if (bIsOpen()) return static_cast<eResult>(1);
  m_eOpenModeFlag = mode;
  return E_TCP_OK;
}

eResult jIODeviceBase::eClose() {
  if (!bIsOpen()) return static_cast<eResult>(1);
  m_eOpenModeFlag = E_OPEN_MODE_CLOSED;
  return E_TCP_OK;
}
