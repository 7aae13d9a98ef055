// The identification and configuration group (0x5000) on the command thread:
// single entries of the environment, the exported files and the environment as
// XML. Configuration commands change only configuration entries; identification
// entries need the service password. Secret values never leave in a reply or a
// log line; the exports keep them in files only the owner may read.

#include <unistd.h>

#include <string>

#include "commands/CommandHandler.h"
#include "commands/CommandRows.h"
#include "commands/DeviceCommands.h"
#include "environment/EnvLockGuard.h"
#include "environment/PersistentEnvironment.h"
#include "environment/ServicePassword.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace {

bool bHas(TavoHeader& header, const char* name, std::string& value) {
  return header.getAttribute(name, value) == TavoHeader::kFound;
}

// NAME and the entry's value as it may leave the device. Caller holds the lock.
eTCP_RESULT eEntryReply(CommandHandler& h, MessagePtr& m, const cSingleEnv& entry) {
  h.setStandardReplyHeader(m);
  h.header.setAttribute("NAME", entry.name);
  h.header.setAttribute("VALUE", entry.loggable(entry.value));
  return E_TCP_OK;
}

// A broadcast form's filter: no match is no reply on UDP, and an error anywhere
// else, where the client waits for one.
bool bPassesMacFilter(CommandHandler& h, MessagePtr& m, std::string& ethaddr, eTCP_RESULT& code) {
  if (h.doMACFilteringAndSetAddress(ethaddr, m)) return true;
  if (m->source() == E_THREAD_UDP) {
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    code = E_TCP_OK;
  } else {
    code = E_TCP_ACCESS_DENIED;
  }
  return false;
}

}  // namespace

namespace commandrow {

eTCP_RESULT eGet(CommandHandler& h, MessagePtr& m) {
  std::string name;
  if (!bHas(h.header, "NAME", name)) return E_TCP_WRONG_PARAMETER;
  EnvLockGuard lock(g_oEnvEntry);
  const cSingleEnv* entry = g_oEnvEntry.getObjectByName(name);
  if (!entry || (entry->type != E_ENV_TYPE_IDENT && entry->type != E_ENV_TYPE_CONFIG)) {
    return E_TCP_WRONG_PARAMETER;
  }
  eEntryReply(h, m, *entry);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eIdentificationSet(CommandHandler& h, MessagePtr& m) {
  std::string name, value, password;
  if (!bHas(h.header, "NAME", name) || !bHas(h.header, "VALUE", value) ||
      !bHas(h.header, "PWD", password)) {
    return E_TCP_WRONG_PARAMETER;
  }
  if (!bIsServicePassword(password)) {
    debugPrintf("Warning: identification change of (%s) refused: wrong service password",
                name.c_str());
    return E_TCP_EXECUTION;
  }
  EnvLockGuard lock(g_oEnvEntry);
  cSingleEnv* entry = g_oEnvEntry.getObjectByName(name);
  if (!entry || entry->type != E_ENV_TYPE_IDENT || !entry->setValue(value)) return E_TCP_EXECUTION;
  if (!cPersistentEnvironment::Instance().syncSingleEntry(name)) return E_TCP_EXECUTION;
  eEntryReply(h, m, *entry);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eConfigurationSet(CommandHandler& h, MessagePtr& m) {
  const bool broadcast = m->m_stThreadMsg.eMsgCmd == E_CMD_CONFIGURATION_SET_BROADCAST;
  std::string ethaddr;
  if (broadcast) {
    eTCP_RESULT code = E_TCP_OK;
    h.header.getAttribute("ETHADDR", ethaddr);
    if (!bPassesMacFilter(h, m, ethaddr, code)) return code;
  }
  std::string name, value;
  if (!bHas(h.header, "NAME", name)) return E_TCP_EXECUTION;
  if (!bHas(h.header, "VALUE", value)) return E_TCP_WRONG_PARAMETER;
  EnvLockGuard lock(g_oEnvEntry);
  cSingleEnv* entry = g_oEnvEntry.getObjectByName(name);
  if (!entry) return E_TCP_EXECUTION;
  if (entry->type != E_ENV_TYPE_CONFIG) {
    debugPrintf("Warning: (%s) is no configuration entry; it needs Identification_Set",
                name.c_str());
    return E_TCP_EXECUTION;
  }
  if (entry->value == value) {
    debugPrintf("The value is already :: %s ", entry->loggable(value).c_str());
  } else {
    if (!entry->setValue(value)) return E_TCP_EXECUTION;
    // The new value stays in effect even when it could not be saved.
    if (cPersistentEnvironment::Instance().syncSingleEntry(*entry)) {
      debugPrintf("Successfully updated environment configuration (%s)", name.c_str());
    } else {
      debugPrintf("Error saving environment configuration (%s)", name.c_str());
    }
    if (entry->notifyOnChange) h.sendEnvChangeNotification("");
  }
  eEntryReply(h, m, *entry);
  if (broadcast) h.header.setAttribute("ETHADDR", ethaddr);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eSave(CommandHandler& h, MessagePtr& m) {
  const bool ident = m->m_stThreadMsg.eMsgCmd == E_CMD_IDENTIFICATION_SAVE;
  const boost::filesystem::path folder = h.files().configPath();
  if (!h.files().createMissingDirs() || !FileSystem::current_path(folder)) return E_TCP_EXECUTION;
  const boost::filesystem::path file = folder / (ident ? FileSystem::identFile() : FileSystem::configFile());
  {
    EnvLockGuard lock(g_oEnvEntry);
    if (!g_oEnvEntry.saveEnvToXml(file.string(), ident ? E_ENV_SAVE_IDENT : E_ENV_SAVE_CONFIG)) {
      return E_TCP_EXECUTION;
    }
  }
  sync();
  h.setStandardReplyHeader(m);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eLoad(CommandHandler& h, MessagePtr& m) {
  const boost::filesystem::path folder = h.files().configPath();
  if (!FileSystem::current_path(folder)) return E_TCP_EXECUTION;
  {
    EnvLockGuard lock(g_oEnvEntry);
    // Only configuration entries may be in the file; a failed load keeps the old ones.
    if (!g_oEnvEntry.loadEnvFromXml((folder / FileSystem::configFile()).string(),
                                    E_ENV_LOAD_CONFIG)) {
      return E_TCP_EXECUTION;
    }
  }
  h.setStandardReplyHeader(m);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eEnvironmentGet(CommandHandler& h, MessagePtr& m) {
  std::string xml;
  {
    EnvLockGuard lock(g_oEnvEntry);
    // Secrets come out masked.
    if (!g_oEnvEntry.saveEnvToXmlString(xml, E_ENV_SAVE_ALL)) return E_TCP_EXECUTION;
  }
  // The request's attributes are read before the reply header replaces them.
  std::string ethaddr;
  h.header.getAttribute("ETHADDR", ethaddr);
  h.setStandardReplyHeader(m);
  if (m->m_stThreadMsg.eMsgCmd == E_CMD_ENVIRONMENT_GET_BROADCAST) {
    eTCP_RESULT code = E_TCP_OK;
    if (!bPassesMacFilter(h, m, ethaddr, code)) return code;
  }
  h.header.setAttribute("DATALEN", static_cast<unsigned>(xml.size()));
  h.storeTavoHeader(m, true);
  m->appendData(xml);
  return E_TCP_OK;
}

}  // namespace commandrow
