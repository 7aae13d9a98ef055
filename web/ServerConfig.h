#pragma once
// The web server's settings, built once on first use (from the server thread's
// setup, after the start-up code has set `ipaddr`) and read-only afterwards.

#include <string>

struct ServerConfig {
  // The address to listen on; written before the server starts, then only read.
  static std::string ipaddr;

  std::string documentRoot;
  std::string listeningPorts;
  std::string cgiPattern;
  std::string authenticationDomain;
  std::string passwordFile;
  // Password of the second login "root"; empty: no such login.
  std::string rootUserPassword;

  // Whether `folder` exists and `folder` + "index.htm" names something.
  static bool isValidRootResourceDir(const std::string& folder);
};

const ServerConfig& serverConfig();

// The port every address of the server carries.
inline constexpr const char* kWebServerPort = "8080";
