/*
 * Gives every caller the same state, constructed on first use.
 */
#include "platform/device/DeviceGlobals.h"

namespace Device {

SharedState& globals() {
  static SharedState instance;
  return instance;
}

}  // namespace Device
