#include "web/ServerConfig.h"

#include "utils/FileSystem.h"

// A build for the field sets its own (cmake -DOMBREL_DEFAULT_ROOT_WEB_PASSWD=...);
// set to the empty text, the login "root" does not exist.
#ifndef OMBREL_DEFAULT_ROOT_WEB_PASSWD
#define OMBREL_DEFAULT_ROOT_WEB_PASSWD "7194"
#endif

bool ServerConfig::isValidRootResourceDir(const std::string& folder) {
  return FileSystem::exists(folder) && FileSystem::exists(folder + "index.htm");
}

namespace {

ServerConfig& config() {
  static ServerConfig config = [] {
    ServerConfig c;
    c.documentRoot = (FileSystem::getInstallDir() / "www").string();
    c.cgiPattern = (FileSystem::path(c.documentRoot) / "cgi-bin" / "**.cgi").string();
    c.authenticationDomain = "Glimmerbox";
    c.rootUserPassword = OMBREL_DEFAULT_ROOT_WEB_PASSWD;
    return c;
  }();
  return config;
}

}  // namespace

void initServerConfig(const FileSystem& files) {
  config().passwordFile = (files.flashConfigPath().parent_path() / "pw.htpasswd").string();
}

const ServerConfig& serverConfig() { return config(); }
