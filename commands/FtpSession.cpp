/*
 * Keeps one FTP session usable across transfers and publishes its link state. Each operation
 * passes through bTransfer, which calls logonToFtp before it runs the client step and records the
 * outcome afterwards. The logon data last used is kept as a member, so a later call can tell
 * whether the settings changed. A failed logon marks the link offline, a failed step on a live
 * session marks it as an error.
 */
#include "commands/FtpSession.h"

#include "TCP/NetworkState.h"
#include "environment/EnvLockGuard.h"
#include "utils/Debug.h"

namespace {

void vSetLinkState(eNetworkState state) { g_eNetworkState[1].store(state); }

std::string localPath(const std::string& name, const std::string& folder) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

myftp::~myftp() {
  if (!m_oClient.isConnected()) return;
  debugPrintf("ftp: logout...");
  m_oClient.quit();
  debugPrintf("finished");
}

// Unchanged settings are not enough to keep the session: the server must also answer a NOOP with
// 200 to 299. A 421, for instance, leads to a fresh login with the same data.
bool myftp::logonToFtp() {
  Logon wanted;
  {
    // The settings are copied under the lock, which is released before any network traffic, so a
    // slow server does not block other users of the environment.
    EnvLockGuard lock(g_oEnvEntry);
    wanted.server = g_oEnvEntry.getValueByName("ftp-serverip");
    wanted.user = g_oEnvEntry.getValueByName("ftp-username");
    wanted.password = g_oEnvEntry.getValueByName("ftp-passwd");
  }
  const bool same = wanted.server == m_oLogon.server && wanted.user == m_oLogon.user &&
                    wanted.password == m_oLogon.password;
  if (!same) {
    debugPrintf("ftp: newLogonRequired");
    m_oLogon = wanted;
  } else {
    const int code = m_oClient.noop();
    if (code >= 200 && code < 300) return true;
    debugPrintf("ftp: Noop failed, try to reconnect");
  }
  // An old session is ended first, since it may belong to another server or user.
  if (m_oClient.isConnected()) {
    debugPrintf("ftp: logout...");
    m_oClient.quit();
    debugPrintf("ftp: finished");
  }
  debugPrintf("ftp: login...");
  const bool ok = m_oClient.login(m_oLogon.server, m_oLogon.port, m_oLogon.user,
                                  m_oLogon.password, m_oLogon.account);
  if (ok) {
    debugPrintf("ftp: connected successfully to ftp server: %s", m_oLogon.server.c_str());
    vSetLinkState(E_NETWORK_ONLINE);
  } else {
    debugPrintf("ftp: can't connect to ftp server: %s", m_oLogon.server.c_str());
    debugPrintf("ftp: user: %s", m_oLogon.user.c_str());
    // What happened: a refused login reads otherwise like an unreachable server.
    debugPrintf("ftp: reason: %s", m_oClient.lastError().c_str());
    vSetLinkState(E_NETWORK_OFFLINE);
    debugPrintf("ftp: server not available: %s", m_oLogon.server.c_str());
  }
  return ok;
}

// `line` is a printf format and must hold exactly one %s, which takes `argument`. Without a logon
// the step does not run and the link state stays as logonToFtp set it.
template <typename Step>
bool myftp::bTransfer(const char* line, const std::string& argument, Step step) {
  if (!logonToFtp()) return false;
  debugPrintf(line, argument.c_str());
  const bool ok = step();
  if (ok) {
    debugPrintf("ftp: successful");
    vSetLinkState(E_NETWORK_ONLINE);
  } else {
    debugPrintf("ftp: error");
    debugPrintf("ftp: reason: %s", m_oClient.lastError().c_str());
    vSetLinkState(E_NETWORK_ERROR);
  }
  return ok;
}

bool myftp::setWorkingDir(const std::string& folder) {
  return bTransfer("ftp: set working dir to %s ...", folder,
                   [&] { return m_oClient.cwd(folder); });
}

bool myftp::sendFileToFtp(const std::string& name, const std::string& localFolder) {
  const std::string local = localPath(name, localFolder);
  return bTransfer("ftp: upload %s ...", name, [&] { return m_oClient.stor(local, name); });
}

bool myftp::receiveFileFromFtpInto(const std::string& name, CardDownload& download) {
  return bTransfer("ftp: download %s ...", name, [&] {
    // The lock filled in by the client passes to the download only after a successful transfer; on
    // failure it ends with this scope and the download holds nothing.
    UniqueFd lock;
    if (!m_oClient.retr(name, download.path().string(), &lock)) return false;
    download.hold(std::move(lock));
    return true;
  });
}

bool myftp::receiveFileListFromFtp(std::vector<std::string>& names) {
  // There is nothing to name here, so the format's %s is given an empty string.
  return bTransfer("ftp: get list ...%s", std::string(),
                   [&] { return m_oClient.nlst(names); });
}
