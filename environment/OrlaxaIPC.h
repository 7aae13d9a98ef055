#pragma once
// Identification values from the production side; none on this device.

#include <string>

class orlaxaIPC {
 public:
  // Leave `text` unchanged and return 0.
  static int getArticleNumber(std::string& /*text*/) { return 0; }
  static int getSerialNumber(std::string& /*text*/) { return 0; }
};
