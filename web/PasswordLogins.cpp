/*
 * Turns htdigest text into logins and back, and answers lookups from a cached copy of the file.
 * Each lookup takes the file's status first and parses the file again if its version differs from
 * the cached one or the cache was marked unread. One mutex covers status, reading and search, so a
 * lookup never sees a half-replaced list.
 */
#include "web/PasswordLogins.h"

#include <sys/stat.h>

#include <cstdint>

#include "utils/FileSystem.h"

namespace {

// More than any password file of the device holds; a larger one is not read.
constexpr off_t kMaxFileBytes = 64 * 1024;

long long nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

std::vector<PasswordLogin> parsePasswordLogins(const std::string& text) {
  std::vector<PasswordLogin> logins;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Moved on before the line is examined, so that a skipped line cannot stop the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    // Exactly two colons are required: "admin:area:12ab" gives three fields, while "admin:area"
    // and "a:b:c:d" are skipped.
    if (second == std::string::npos || line.find(':', second + 1) != std::string::npos) continue;
    logins.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                      line.substr(second + 1)});
  }
  return logins;
}

std::string passwordLoginsText(const std::vector<PasswordLogin>& logins) {
  std::string text;
  for (const PasswordLogin& login : logins) {
    text += login.user + ":" + login.realm + ":" + login.ha1 + "\n";
  }
  return text;
}

bool PasswordLogins::bFind(const std::string& user, const std::string& realm, std::string& ha1) {
  struct stat st;
  MutexLock lock(m_oMutex);
  // A missing, irregular or oversized file also empties the cache, so logins of a removed file
  // stop working at once.
  if (::stat(m_oFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    m_bRead = false;
    m_oLogins.clear();
    return false;
  }
  const Version now{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
                    nanoseconds(st.st_ctim)};
  if (!m_bRead || !(now == m_oVersion)) {
    std::vector<uint8_t> bytes;
    m_bRead = FileSystem::readFile(m_oFile, bytes);
    // The status was taken before the read. If the file is replaced in between, the older version
    // is stored here, and the next lookup sees a difference and reads again.
    m_oVersion = now;
    m_oLogins = parsePasswordLogins(std::string(bytes.begin(), bytes.end()));
  }
  for (const PasswordLogin& login : m_oLogins) {
    if (login.user == user && login.realm == realm) {
      ha1 = login.ha1;
      return true;
    }
  }
  return false;
}

void PasswordLogins::forget() {
  MutexLock lock(m_oMutex);
  // Forces a new read even if a rewrite left identity, size and times equal.
  m_bRead = false;
}
