#pragma once
// An observable named value of the device library. Setting it never notifies:
// the caller sets what it wants and then has the observers (the library's code
// that writes the value to the device or reads it back) run with notifyThis().
// Not thread-safe.

#include <string>

#include "platform/device/DevicePropertiesInput.h"
#include "platform/device/DevicePropertiesNotifier.h"

namespace Device {

class Property : private jutils::TNotifier<Property>, public jutils::Input {
 public:
  using Observer = jutils::TNotifier<Property>::Observer;

  // A new property counts as changed.
  Property(std::string name, boost::any value) : jutils::Input(std::move(name), std::move(value)) {}

  // Takes `value` when it differs from the current one (m_bChanged tells); a
  // non-empty `name` renames the property then.
  virtual void set(const boost::any& value, const std::string& name) {
    m_bChanged = false;
    if (sameValue(m_oValue, value)) return;
    m_oValue = value;
    if (!name.empty()) m_oName = name;
    m_bChanged = true;
    m_bApplied = false;
  }
  virtual void setAndNotify(const boost::any& value, const std::string& name) {
    set(value, name);
    notify(*this);
  }
  virtual void notifyThis() { notify(*this); }

  using jutils::TNotifier<Property>::addObserver;

  bool m_bChanged = true;   // the last change request altered the value
  bool m_bApplied = false;  // cleared by every change of the value
};

}  // namespace Device
