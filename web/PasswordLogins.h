#pragma once
// The logins of a digest password file as the login check reads them: the
// parsed lines of one whole version of the file, read again only when the file
// was replaced or changed (its identity, size or times differ) or after
// forget(). Safe for any thread.

#include <string>
#include <sys/types.h>
#include <vector>

#include "utils/Mutex.h"

struct PasswordLogin {
  std::string user;
  std::string realm;
  std::string ha1;  // MD5 of "user:realm:password", lower-case hexadecimal
};

// The lines of htdigest text that have three fields; others are skipped.
std::vector<PasswordLogin> parsePasswordLogins(const std::string& text);
// The text of `logins`, one line each.
std::string passwordLoginsText(const std::vector<PasswordLogin>& logins);

class PasswordLogins {
 public:
  explicit PasswordLogins(std::string file) : m_oFile(std::move(file)) {}

  // The HA1 of `user` in `realm`; false when the file or the login is missing.
  bool bFind(const std::string& user, const std::string& realm, std::string& ha1);
  // The next lookup reads the file again (after the process wrote it).
  void forget();

 private:
  struct Version {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedNs = -1;
    long long changedNs = -1;
    bool operator==(const Version& o) const {
      return device == o.device && inode == o.inode && size == o.size &&
             modifiedNs == o.modifiedNs && changedNs == o.changedNs;
    }
  };

  const std::string m_oFile;
  Mutex m_oMutex;
  bool m_bRead GUARDED_BY(m_oMutex) = false;
  Version m_oVersion GUARDED_BY(m_oMutex);
  std::vector<PasswordLogin> m_oLogins GUARDED_BY(m_oMutex);
};
