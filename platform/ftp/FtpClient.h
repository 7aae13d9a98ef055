#pragma once
// A small RFC 959 client over libcurl: one kept control connection, binary
// transfers over active data connections (the client listens, PORT), and a
// working folder that the client remembers, since every libcurl transfer names
// its path from the login folder. Nothing here throws; failures are false
// results. Not thread-safe: one thread owns a client.

#include <atomic>
#include <string>
#include <vector>

#include "utils/UniqueFd.h"

class FtpClient {
 public:
  // Each protocol exchange waits at most this long.
  static constexpr long kTimeoutSeconds = 10;
  // A transfer slower than this for kTimeoutSeconds ends as failed, as does
  // one that takes longer than kTransferSeconds in all: a server that trickles
  // cannot hold its caller.
  static constexpr long kLowSpeedBytesPerSecond = 1024;
  static constexpr long kTransferSeconds = 60;
  // A listing beyond either ends as failed, before more of it is kept.
  static constexpr size_t kListMaxNames = 10000;
  static constexpr size_t kListMaxBytes = 1024 * 1024;
  // A download is written under its local name with this appended, then renamed.
  static constexpr const char* kPartialSuffix = ".part";

  FtpClient();
  ~FtpClient();  // logs out when logged on
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Connects to host:port and logs on; the working folder becomes the login folder.
  bool login(const std::string& host, unsigned port, const std::string& user,
             const std::string& password, const std::string& account);
  bool isConnected() const { return m_bConnected; }
  // NOOP on the kept connection; the reply code, or 0 when none came.
  int noop();
  void quit();
  // Any thread: ends the exchange under way, and every later one, as failed.
  void abort() { m_bAborted.store(true); }

  // CWD: "/" or a path starting with '/' is taken from the login folder, any
  // other path from the current folder. The folder is kept only when the server
  // accepts it.
  bool cwd(const std::string& folder);
  // The local file `local` to `remote` in the working folder (STOR, TYPE I).
  bool stor(const std::string& local, const std::string& remote);
  // `remote` of the working folder to the local file `local` (RETR, TYPE I); the
  // local file is complete or absent. The bytes go to `local` + kPartialSuffix,
  // made afresh and never through a link, then renamed; the file is held
  // locked (utils/HeldFiles.h) from its making: until the call returns, or,
  // with `held`, until the caller closes the descriptor it gets there. A
  // `local` another running process holds is not replaced: the call fails.
  bool retr(const std::string& remote, const std::string& local, UniqueFd* held = nullptr);
  // NLST of the working folder, appended to `names`; nothing is appended for a
  // listing beyond the bounds above.
  bool nlst(std::vector<std::string>& names);

  // The last failure in words (never holds the password).
  const std::string& lastError() const { return m_sError; }

 private:
  bool bPerform(const std::string& path, bool nobody);
  std::string sUrl(const std::string& path) const;
  void vResetOptions();

  void* m_poCurl;  // CURL*, owned
  std::string m_sHost;
  unsigned m_u32Port = 21;
  std::string m_sUser;
  std::string m_sPassword;
  std::string m_sFolder;  // below the login folder, each part ending in '/'
  std::string m_sError;
  bool m_bConnected = false;
  std::atomic<bool> m_bAborted{false};
};
