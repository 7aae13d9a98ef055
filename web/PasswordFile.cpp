/*
 * Keeps the digest password file in step with the `web-passwd` variable and the configured root
 * password. A new password goes into the environment first and is read back from there when the
 * file is rebuilt. A rebuild parses the old lines, sets or removes the logins of admin and root,
 * writes the text and makes the cached logins stale. Rebuilds run one at a time under the file
 * mutex.
 */
#include "web/PasswordFile.h"

#include <civetweb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "environment/EnvApi.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "utils/Mutex.h"
#include "web/ServerConfig.h"

namespace {

// Counts the closing zero byte, so a password keeps at most 199 characters.
constexpr unsigned kPasswordBufferSize = 200;
constexpr const char* kNoPassword = "no_password";

// Serialises rewrites of the file.
Mutex s_oFileMutex;

std::string ha1(const std::string& user, const std::string& realm, const char* password) {
  // 32 hexadecimal digits and a zero byte. The null pointer at the end of the call closes mg_md5's
  // argument list.
  char digest[33];
  mg_md5(digest, user.c_str(), ":", realm.c_str(), ":", password, nullptr);
  return digest;
}

// Sets (password non-null) or removes the login of `user` in `realm`; other
// lines stay as they are.
void setLogin(std::vector<PasswordLogin>& logins, const std::string& user,
              const std::string& realm, const char* password) {
  // User and realm must both match, so the same user's login in another realm is left alone.
  auto it = std::find_if(logins.begin(), logins.end(), [&](const PasswordLogin& l) {
    return l.user == user && l.realm == realm;
  });
  if (!password) {
    if (it != logins.end()) logins.erase(it);
  } else if (it != logins.end()) {
    it->ha1 = ha1(user, realm, password);
  } else {
    logins.push_back({user, realm, ha1(user, realm, password)});
  }
}

}  // namespace

PasswordLogins& passwordLogins() {
  // Built on the first call, so the path is taken from the configuration at that moment and kept.
  static PasswordLogins logins(serverConfig().passwordFile);
  return logins;
}

int s32GetPassword(char* buffer) {
  // Held over both the lookup and the read, so that the variable found is still the one whose
  // value is copied.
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
  MutexLock lock(s_oFileMutex);
  if (std::strcmp(password, kNoPassword) == 0) {
    // A file that is already gone is the wanted result and is not reported.
    if (::unlink(config.passwordFile.c_str()) != 0 && errno != ENOENT) {
      debugPrintf("Error: password file not removed (%s)", std::strerror(errno));
    }
    // The next login check looks at the disk again instead of trusting the lines it had read.
    passwordLogins().forget();
    return 0;
  }
  // Logins read whole versions only: the new text replaces the file at once.
  std::vector<uint8_t> old;
  std::vector<PasswordLogin> logins;
  if (FileSystem::exists(config.passwordFile) && FileSystem::readFile(config.passwordFile, old)) {
    // Lines without exactly three fields are dropped by the parser and so do not return in the new
    // file.
    logins = parsePasswordLogins(std::string(old.begin(), old.end()));
  }
  const std::string& realm = config.authenticationDomain;
  setLogin(logins, "admin", realm, password);
  // An empty root password means no root login: a stale line is removed.
  setLogin(logins, "root", realm,
           config.rootUserPassword.empty() ? nullptr : config.rootUserPassword.c_str());
  std::memset(password, 0, sizeof password);
  if (!FileSystem::writeFile(config.passwordFile, passwordLoginsText(logins),
                             FileSystem::Access::Private)) {
    debugPrintf("Error: password file not written");
  }
  passwordLogins().forget();
  return 0;
}

bool bStorePassword(const std::string& password) {
  // The order matters: the rebuild reads the password from the environment, so storing it later
  // would write the old one again.
  if (!s8SetEnvData("web-passwd", password.c_str())) return false;
  s32WritePasswdFile();
  return true;
}
