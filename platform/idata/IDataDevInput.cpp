#include "platform/idata/IDataDevInput.h"

#include "platform/idata/IDataImage.h"

std::atomic<bool> IDataDevInput::s_bDoLongWaitOnce{false};

IData* IDataDevInput::data() const {
  for (IData* child : children()) {
    if (dynamic_cast<IDataImage*>(child) != nullptr) return child;
  }
  return nullptr;
}

int IDataDevInput::nUpdateDevice(bool) {
  m_u64Updates.fetch_add(1);
  return 0;
}

void IDataDevInput::refreshIDataDeviceIdentifiers() { m_u64Refreshes.fetch_add(1); }
