#include "platform/idata/IDataDevInput.h"

std::atomic<bool> IDataDevInput::s_bDoLongWaitOnce{false};

int IDataDevInput::nUpdateDevice(bool) {
  m_u64Updates.fetch_add(1);
  return 0;
}

void IDataDevInput::refreshIDataDeviceIdentifiers() { m_u64Refreshes.fetch_add(1); }
