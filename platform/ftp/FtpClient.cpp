#include "platform/ftp/FtpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "utils/HeldFiles.h"

namespace {

CURL* handle(void* p) { return static_cast<CURL*>(p); }

void vInitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// The partial file made afresh and held (see createHeld): a leftover of a
// killed download, or a link planted to have the download written elsewhere,
// goes first, a link itself, never its target; the partial of a download that
// another running process has under way at the same name is left to it.
FILE* createPartial(const std::string& partial, UniqueFd& held) {
  UniqueFd fd = createHeld(partial.c_str(), 0666);
  if (!fd.isValid()) return nullptr;
  held.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));  // shares the lock
  FILE* file = held.isValid() ? ::fdopen(fd.get(), "wb") : nullptr;
  if (!file) {
    const int error = errno;
    ::unlink(partial.c_str());
    errno = error;
    return nullptr;
  }
  fd.release();
  return file;
}

// A listing as it arrives, ended (as failed) once it passes its bounds.
struct Listing {
  std::string text;
  size_t lines = 0;
  bool over = false;
};

size_t writeToListing(char* data, size_t size, size_t count, void* sink) {
  auto* listing = static_cast<Listing*>(sink);
  const size_t n = size * count;
  listing->lines += static_cast<size_t>(std::count(data, data + n, '\n'));
  if (listing->text.size() + n > FtpClient::kListMaxBytes || listing->lines > FtpClient::kListMaxNames) {
    listing->over = true;
    return 0;
  }
  try {
    listing->text.append(data, n);
    return n;
  } catch (...) {
    return 0;  // ends the transfer as failed
  }
}

// libcurl asks at least once a second, also while it waits for the server.
int abortWhenAsked(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

size_t readFromFile(char* data, size_t size, size_t count, void* file) {
  return std::fread(data, size, count, static_cast<FILE*>(file));
}

// Every character a URL path may not hold as it stands.
std::string escapePart(const std::string& part) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// `path` relative to a folder, each part escaped and followed by '/'; false for
// an empty part other than the ends.
std::string folderParts(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) out += escapePart(part) + "/";
    start = end + 1;
  }
  return out;
}

}  // namespace

FtpClient::FtpClient() : m_poCurl(nullptr) {
  vInitCurlOnce();
  m_poCurl = curl_easy_init();
}

FtpClient::~FtpClient() {
  // Cleaning the handle up closes the kept connection with QUIT.
  if (m_poCurl) curl_easy_cleanup(handle(m_poCurl));
}

void FtpClient::quit() {
  // Cleaning the handle up closes the kept connection with QUIT.
  if (m_poCurl) curl_easy_cleanup(handle(m_poCurl));
  m_poCurl = curl_easy_init();
  m_bConnected = false;
  m_sFolder.clear();
}

std::string FtpClient::sUrl(const std::string& path) const {
  return "ftp://" + m_sHost + ":" + std::to_string(m_u32Port) + "/" + path;
}

void FtpClient::vResetOptions() {
  CURL* c = handle(m_poCurl);
  curl_easy_reset(c);  // keeps the connection cache
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, kTimeoutSeconds * 1000);
  // A stalled or trickling data connection ends the transfer too, and no
  // transfer outlasts its deadline.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferSeconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 2048L);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 16384L);  // libcurl's least
  // Active: the data connection comes to the control socket's own address, by PORT.
  curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &m_bAborted);
  curl_easy_setopt(c, CURLOPT_USERNAME, m_sUser.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, m_sPassword.c_str());
}

bool FtpClient::bPerform(const std::string& path, bool nobody) {
  CURL* c = handle(m_poCurl);
  const std::string url = sUrl(path);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (nobody) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    m_sError.clear();
    return true;
  }
  // A refusal is the server's answer, not a server that cannot be reached.
  m_sError = rc == CURLE_LOGIN_DENIED ? "login refused" : curl_easy_strerror(rc);
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_LOGIN_DENIED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      m_bConnected = false;
      break;
    default:
      break;
  }
  return false;
}

bool FtpClient::login(const std::string& host, unsigned port, const std::string& user,
                      const std::string& password, const std::string& account) {
  try {
    quit();  // a new logon starts on a new connection
    if (!m_poCurl) return false;
    m_sHost = host;
    m_u32Port = port;
    m_sUser = user;
    m_sPassword = password;
    vResetOptions();
    if (!account.empty()) curl_easy_setopt(handle(m_poCurl), CURLOPT_FTP_ACCOUNT, account.c_str());
    m_bConnected = bPerform("", true);
    return m_bConnected;
  } catch (...) {
    m_bConnected = false;
    return false;
  }
}

int FtpClient::noop() {
  if (!m_bConnected || !m_poCurl) return 0;
  try {
    vResetOptions();
    struct curl_slist* quote = curl_slist_append(nullptr, "NOOP");
    if (!quote) return 0;
    curl_easy_setopt(handle(m_poCurl), CURLOPT_QUOTE, quote);
    const bool ok = bPerform(m_sFolder, true);
    curl_easy_setopt(handle(m_poCurl), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    if (!ok) return 0;
    long code = 0;
    curl_easy_getinfo(handle(m_poCurl), CURLINFO_RESPONSE_CODE, &code);
    // A keep-alive that needed a new connection did not find the session alive.
    long connects = 0;
    curl_easy_getinfo(handle(m_poCurl), CURLINFO_NUM_CONNECTS, &connects);
    if (connects != 0) return 0;
    return static_cast<int>(code);
  } catch (...) {
    return 0;
  }
}

bool FtpClient::cwd(const std::string& folder) {
  if (!m_poCurl || m_sHost.empty()) return false;
  try {
    const std::string target =
        (!folder.empty() && folder[0] == '/') ? folderParts(folder) : m_sFolder + folderParts(folder);
    vResetOptions();
    if (!bPerform(target, true)) return false;
    m_sFolder = target;
    return true;
  } catch (...) {
    return false;
  }
}

bool FtpClient::stor(const std::string& local, const std::string& remote) {
  if (!m_poCurl || m_sHost.empty()) return false;
  FILE* file = std::fopen(local.c_str(), "rb");
  if (!file) {
    m_sError = "cannot open the local file";
    return false;
  }
  bool ok = false;
  try {
    vResetOptions();
    CURL* c = handle(m_poCurl);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(c, CURLOPT_READDATA, file);
    ok = bPerform(m_sFolder + escapePart(remote), false);
  } catch (...) {
    ok = false;
  }
  std::fclose(file);
  return ok;
}

bool FtpClient::retr(const std::string& remote, const std::string& local, UniqueFd* held) {
  if (!m_poCurl || m_sHost.empty()) return false;
  const std::string partial = local + kPartialSuffix;
  UniqueFd lock;  // closed after the partial is gone, when it goes
  FILE* file = createPartial(partial, lock);
  if (!file) {
    m_sError = std::string("cannot create the local file: ") + std::strerror(errno);
    return false;
  }
  bool ok = false;
  try {
    vResetOptions();
    CURL* c = handle(m_poCurl);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, file);
    ok = bPerform(m_sFolder + escapePart(remote), false);
  } catch (...) {
    ok = false;
  }
  ok = (std::fflush(file) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  // Never onto a download another running process still holds: it loads that.
  if (ok && !renameUnlessHeld(partial.c_str(), local.c_str())) {
    m_sError = errno == EWOULDBLOCK ? "another running process holds the local file"
                                    : std::string("cannot rename the downloaded file: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(partial.c_str());
  if (ok && held) *held = std::move(lock);
  return ok;
}

bool FtpClient::nlst(std::vector<std::string>& names) {
  if (!m_poCurl || m_sHost.empty()) return false;
  try {
    Listing listing;
    vResetOptions();
    CURL* c = handle(m_poCurl);
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToListing);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &listing);
    if (!bPerform(m_sFolder, false)) {
      if (listing.over) {
        m_sError = "listing beyond " + std::to_string(kListMaxNames) + " names or " +
                   std::to_string(kListMaxBytes) + " bytes";
      }
      return false;
    }
    const std::string& text = listing.text;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string name = text.substr(start, end - start);
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (!name.empty()) names.push_back(name);
      start = end + 1;
    }
    return true;
  } catch (...) {
    return false;
  }
}
