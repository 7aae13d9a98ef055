#pragma once
// The device settings the endpoints read while they run (address, netmask, the
// device-state interval). The settings live above the transport, so whoever
// builds the process hands in the reader. Any thread.

#include <functional>
#include <string>

using EndpointSettingReader = std::function<std::string(const std::string& key)>;

// Replaces the reader; an empty one makes every setting read as "".
void vSetEndpointSettingReader(EndpointSettingReader reader);
std::string endpointSetting(const std::string& key);
