#pragma once
// An input device of the device library: a camera or scanner known by its
// identifier, the tree nodes that use it, and, during teach-plus playback, the
// source of recorded samples whose selected record a fast step delivers. What
// the device holds stays until the next delivery. Safe for any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/device/Frame.h"
#include "utils/Mutex.h"
#include "utils/TreeLockName.h"

namespace Device {

// Recorded samples for a device; the data-tree library's input collection is one.
class PlaybackSource {
 public:
  virtual ~PlaybackSource() = default;
  // The selected record's sample; empty when none is selected or it cannot be read.
  virtual Frame selectedSample() = 0;
};

class InputDevice {
 public:
  explicit InputDevice(std::string identifier) : m_oIdentifier(std::move(identifier)) {}
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  const std::string& identifier() const { return m_oIdentifier; }

  void setSource(std::shared_ptr<PlaybackSource> source);
  bool hasSource() const;
  // Takes the source's selected sample: true when one came. Without a source
  // the device keeps the last one.
  bool deliverSelected();
  // The last delivered sample and how many deliveries there were.
  Frame delivered() const;
  uint64_t u64Deliveries() const;

 private:
  const std::string m_oIdentifier;
  // Innermost: taken with the tree held, nothing taken under it.
  mutable Mutex m_oMutex ACQUIRED_AFTER(g_RunMutex);
  std::shared_ptr<PlaybackSource> m_poSource GUARDED_BY(m_oMutex);
  Frame m_oDelivered GUARDED_BY(m_oMutex);
  uint64_t m_u64Deliveries GUARDED_BY(m_oMutex) = 0;
};

}  // namespace Device
