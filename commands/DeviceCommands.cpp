// The device group's rows about the device itself: firmware versions, resets,
// link states and reboot.

#include "commands/DeviceCommands.h"

#include <memory>

#include "TCP/NetworkState.h"
#include "commands/MacAddress.h"
#include "environment/EnvLockGuard.h"
#include "environment/FirmwareFactory.h"
#include "environment/FirmwareProvider.h"
#include "runtime/ProcessClose.h"
#include "utils/Debug.h"

namespace {

constexpr const char* kBroadcastIp = "255.255.255.255";
constexpr uint16_t kUdpReplyPort = 32004;

// Sets and stores the reply header with no attributes added; rows that report values call the same
// two steps themselves and set the attributes in between. The result is always E_TCP_OK, so
// eReboot ignores it and returns its own code.
eTCP_RESULT eStandardReply(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

// Any state but the two named ones reads "error". A failed FTP step stores E_NETWORK_ERROR and
// shows as "error", while a failed FTP logon stores E_NETWORK_OFFLINE and shows as "offline".
const char* linkStateText(int state) {
  switch (state) {
    case E_NETWORK_ONLINE:
      return "online";
    case E_NETWORK_OFFLINE:
      return "offline";
    default:
      return "error";
  }
}

// The reply goes out first; the reset then runs and, when asked, ends the process.
template <typename Reset>
eTCP_RESULT eResetAfterReply(CommandHandler& h, MessagePtr& m, Reset reset) {
  // Any value but 0 counts as yes: REBOOT=2 passes true to the reset, REBOOT=0 passes false.
  int reboot = 0;
  h.header.getAttribute("REBOOT", reboot);
  eStandardReply(h, m);
  EnvLockGuard lock(g_oEnvEntry);
  (g_oEnvEntry.*reset)(reboot != 0);
  return E_TCP_OK;
}

}  // namespace

// Messages that did not come by UDP are left unchanged. With `withReplyPort` the broadcast goes to
// port 32004, without it to the port the request came from.
void vBroadcastUdpReply(Message& m, bool withReplyPort) {
  if (m.source() != E_THREAD_UDP) return;
  m.setSourceIpPortStr(kBroadcastIp, withReplyPort ? kUdpReplyPort : m.getSourcePort());
}

eTCP_RESULT commandrow::eFirmwareInfoNotice(CommandHandler&, MessagePtr& m) {
  FirmwareFactory factory;
  const std::vector<FirmwareInfo> infos = factory.fromString(m->getDataString());
  std::unique_ptr<FirmwareProvider> provider(
      factory.createPlatformSpecificProvider(static_cast<FirmwareSetupDescriptor>(0)));
  provider->updateFrom(infos);
  provider->printVersion();
  m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  return E_TCP_OK;
}

eTCP_RESULT commandrow::eFirmwareGetInfo(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  {
    // Held over both reads, because `entries` refers to the shared container itself and a change
    // by another thread could invalidate `date`.
    EnvLockGuard lock(g_oEnvEntry);
    h.header.setAttribute("PRODUCT_VERSION", g_oEnvEntry.getValueByName("ProductVersion"));
    // A device type without a production date reports it empty, and that is no error.
    const auto& entries = g_oEnvEntry.getEntries();
    const auto date = entries.find("ProductionDate");
    h.header.setAttribute("PRODUCT_DATE", date != entries.end() ? date->second.value : std::string());
  }
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT commandrow::eNetReset(CommandHandler& h, MessagePtr& m) {
  return eResetAfterReply(h, m, &cEnvironment::doNetReset);
}

eTCP_RESULT commandrow::eFactoryReset(CommandHandler& h, MessagePtr& m) {
  return eResetAfterReply(h, m, &cEnvironment::doFactoryReset);
}

eTCP_RESULT commandrow::eNetworkGetState(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  h.header.setAttribute("STATE_TCP/IP", linkStateText(g_eNetworkState[0].load()));
  h.header.setAttribute("STATE_FTP", linkStateText(g_eNetworkState[1].load()));
  h.header.setAttribute("STATE_RTE", linkStateText(g_eNetworkState[2].load()));
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

// A UDP request has to name this device by ETHADDR: a missing address gives E_TCP_WRONG_PARAMETER,
// a different or malformed one E_TCP_ACCESS_DENIED, and neither requests the process close.
// Requests from other sources skip the check.
eTCP_RESULT commandrow::eReboot(CommandHandler& h, MessagePtr& m) {
  int soft = 0;
  h.header.getAttribute("SOFT", soft);
  eTCP_RESULT code = E_TCP_OK;
  const bool fromUdp = m->source() == E_THREAD_UDP;
  if (fromUdp) {
    std::string ethaddr;
    if (h.header.getAttribute("ETHADDR", ethaddr) != TavoHeader::kFound) {
      code = E_TCP_WRONG_PARAMETER;
    } else {
      std::string own;
      {
        EnvLockGuard lock(g_oEnvEntry);
        own = g_oEnvEntry.getValueByName("ethaddr");
      }
      debugPrintf("received ethaddr: %s", normalisedMac(ethaddr).c_str());
      debugPrintf("my ethaddr:       %s", normalisedMac(own).c_str());
      // A malformed address on either side counts as different, so a device whose own ethaddr is
      // empty refuses every UDP reboot.
      if (!bSameMac(ethaddr, own)) code = E_TCP_ACCESS_DENIED;
    }
    // Done only after a match; a refused request keeps the destination it came with.
    if (code == E_TCP_OK) vBroadcastUdpReply(*m, false);
  }
  if (code == E_TCP_OK) {
    requestProcessClose(fromUdp ? "Info: Received the Device_Reboot command by UDP and it matches "
                                  "my 'ethaddr'"
                                : "Info: Received the reboot command by TCP/IP",
                        soft == 0);
  }
  // Refusals get here too and have the reply header stored; the returned code tells them apart.
  eStandardReply(h, m);
  return code;
}
