#pragma once
// The tree's view of one device data collection during teach-plus playback:
// which record is selected, and the selected record's sample for the device
// that plays it. The selection is set on the evaluation side and read by the
// device step; any thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/device/InputDevice.h"
#include "platform/idata/DeviceDataCollection.h"

class InputCollectionBase : public Device::PlaybackSource {
 public:
  // `flag`: the colour handling the loading node asks for (an input device
  // whose colour type is not 1, a camera whose image format is 1); samples are
  // delivered as recorded.
  InputCollectionBase(std::shared_ptr<DeviceDataCollection> collection, bool flag)
      : m_poCollection(std::move(collection)), m_bFlag(flag) {}

  void setSelected(int32_t index) { m_s32Selected.store(index); }
  int32_t getSelected() const { return m_s32Selected.load(); }
  bool flag() const { return m_bFlag; }
  DeviceDataCollection& collection() const { return *m_poCollection; }

  // Empty for no selection, a record beyond the collection, a file that is no
  // sample of the collection's kind, or a collection that throws.
  Device::Frame selectedSample() override;

 private:
  const std::shared_ptr<DeviceDataCollection> m_poCollection;
  const bool m_bFlag;
  std::atomic<int32_t> m_s32Selected{-1};  // atomic
};
