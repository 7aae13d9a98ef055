#pragma once
// The device settings the endpoints read while they run (address, netmask, the
// device-state interval). The settings live above the transport, so whoever
// builds the process hands the reader to the endpoint it builds. Called on the
// endpoint's thread.

#include <functional>
#include <string>

using EndpointSettingReader = std::function<std::string(const std::string& key)>;

// `reader(key)`, or "" when there is no reader.
inline std::string endpointSetting(const EndpointSettingReader& reader, const std::string& key) {
  return reader ? reader(key) : std::string();
}
