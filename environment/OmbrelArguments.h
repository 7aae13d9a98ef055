#pragma once
// The parsed command line, owned by the process entry for the whole run.

#include <string>
#include <vector>

struct OmbrelArguments {
  bool help = false;
  bool localhost = false;
  bool noscanner = false;
  bool teachplusplay = false;
  std::string deviceFolder;  // "application" ("control-unit" with -l) unless -d
  std::string ip;
  std::string netmask;
  std::vector<std::string> deviceIdentifiers;
  std::string productVersion;  // set by the process entry before parsing
  bool uart = true;
  bool displayEnabled = true;
  std::string platformType;
};
