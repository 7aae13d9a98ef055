#include "platform/idata/InputCollectionBase.h"

#include <exception>

#include "utils/Debug.h"

Device::Frame InputCollectionBase::selectedSample() {
  Device::Frame frame;
  const int32_t selected = getSelected();
  if (selected < 0) return frame;
  const auto index = static_cast<uint32_t>(selected);
  // The collection belongs to the project's side; nothing of it may end the
  // evaluation thread that steps the devices.
  try {
    if (index >= m_poCollection->collectionSize()) return frame;
    switch (m_poCollection->collectionType()) {
      case 1: frame.image = m_poCollection->getImage(index); break;
      case 2: frame.cloud = m_poCollection->getPcl(index); break;
      default: break;
    }
  } catch (const std::exception& error) {
    debugPrintf("Error: teach-plus record %u cannot be read (%s)", index, error.what());
    frame = Device::Frame();
  }
  return frame;
}
