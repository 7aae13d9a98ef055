#pragma once
// The web server's fixed settings, built once on first use; the start-up names
// the password file's folder before any thread reads them, and they stay
// read-only afterwards. The address to listen on is the server thread's own.

#include <string>

class FileSystem;

struct ServerConfig {
  std::string documentRoot;
  std::string cgiPattern;
  std::string authenticationDomain;
  std::string passwordFile;
  // Password of the second login "root"; empty: no such login.
  std::string rootUserPassword;

  // Whether `folder` exists and `folder` + "index.htm" names something.
  static bool isValidRootResourceDir(const std::string& folder);
};

// The start-up, before any worker: the password file beside `files`'s flash.xml.
// Until then there is no password file (empty name).
void initServerConfig(const FileSystem& files);
const ServerConfig& serverConfig();

// The port every address of the server carries.
inline constexpr const char* kWebServerPort = "8080";
