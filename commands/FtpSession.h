#pragma once
// The command handler's one session with the FTP server of the settings
// ("ftp-serverip", "ftp-username", "ftp-passwd"). Every transfer first makes sure
// the session is logged on with the current settings: a changed setting or a
// keep-alive that gets no positive answer leads to a new logon. Its link state is
// entry 1 of g_eNetworkState. Nothing here throws; the password is never logged.
// One thread at a time (the FTP worker's); abort() from any.

#include <string>
#include <vector>

#include "commands/CardDownload.h"
#include "platform/ftp/FtpClient.h"

class myftp {
 public:
  myftp() = default;
  ~myftp();
  myftp(const myftp&) = delete;
  myftp& operator=(const myftp&) = delete;

  bool logonToFtp();
  // Whether the control connection is up: a folder to set back, a logon to keep.
  bool isConnected() const { return m_oClient.isConnected(); }
  // Any thread: the transfer under way and every later one fail at once.
  void abort() { m_oClient.abort(); }
  bool setWorkingDir(const std::string& folder);
  // The local file `name` (in `localFolder`, or relative to the process's working
  // folder when that is empty) to the remote file of the same name in the remote
  // working folder.
  bool sendFileToFtp(const std::string& name, const std::string& localFolder = "");
  // The remote file `name` into the download, which is complete or absent, and
  // held from its making.
  bool receiveFileFromFtpInto(const std::string& name, CardDownload& download);
  // Appends the names of the remote working folder.
  bool receiveFileListFromFtp(std::vector<std::string>& names);

 private:
  struct Logon {
    std::string server;
    unsigned port = 21;
    std::string user;
    std::string password;
    std::string account;
  };

  template <typename Step>
  bool bTransfer(const char* line, const std::string& argument, Step step);

  FtpClient m_oClient;
  Logon m_oLogon;  // of the last logon; no server until the first
};
