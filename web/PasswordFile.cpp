#include "web/PasswordFile.h"

#include <civetweb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "environment/EnvApi.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "utils/Debug.h"
#include "web/ServerConfig.h"

namespace {

constexpr unsigned kPasswordBufferSize = 200;
constexpr const char* kNoPassword = "no_password";

// Serialises rewrites of the file.
std::mutex s_oFileMutex;

}  // namespace

int s32GetPassword(char* buffer) {
  EnvLockGuard lock(g_oEnvEntry);
  const cSingleEnv* variable = g_oEnvEntry.getObjectByName("web-passwd");
  if (!variable) return 1;
  const std::string value = g_oEnvEntry.getValueByName("web-passwd");
  const std::size_t n = std::min<std::size_t>(value.size(), kPasswordBufferSize - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return 0;
}

bool bPasswordFileExists() {
  struct stat st;
  return ::stat(serverConfig().passwordFile.c_str(), &st) == 0;
}

int s32WritePasswdFile() {
  char password[kPasswordBufferSize];
  if (s32GetPassword(password) != 0) return 1;
  const ServerConfig& config = serverConfig();
  std::lock_guard<std::mutex> lock(s_oFileMutex);
  if (std::strcmp(password, kNoPassword) == 0) {
    if (::unlink(config.passwordFile.c_str()) != 0 && errno != ENOENT) {
      debugPrintf("Error: password file not removed (%s)", std::strerror(errno));
    }
    return 0;
  }
  const char* realm = config.authenticationDomain.c_str();
  if (!mg_modify_passwords_file(config.passwordFile.c_str(), realm, "admin", password)) {
    debugPrintf("Error: password file not written (admin)");
  }
  // An empty root password means no root login: a stale line is removed.
  const char* root = config.rootUserPassword.empty() ? nullptr : config.rootUserPassword.c_str();
  if (!mg_modify_passwords_file(config.passwordFile.c_str(), realm, "root", root) && root) {
    debugPrintf("Error: password file not written (root)");
  }
  std::memset(password, 0, sizeof password);
  return 0;
}

bool bStorePassword(const std::string& password) {
  if (!s8SetEnvData("web-passwd", password.c_str())) return false;
  s32WritePasswdFile();
  return true;
}
