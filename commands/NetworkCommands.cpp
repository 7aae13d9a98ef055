// The device scan, the network settings command and the MAC filter of the
// broadcast forms.

#include <string>

#include "commands/DeviceCommands.h"
#include "commands/MacAddress.h"
#include "environment/EnvLockGuard.h"
#include "environment/PersistentEnvironment.h"

namespace {

// Pairs a header attribute with the environment entry behind it. The two names can differ, as
// SERIAL and SerialNumber do, so neither can be derived from the other.
struct AttributeKey {
  const char* attribute;
  const char* key;
};

// The caller's lock covers the whole loop, so the values of one reply belong to the same state of
// the environment.
void vSetFromEnvironment(TavoHeader& header, const AttributeKey* rows, size_t count)
    REQUIRES(g_oEnvEntry.mutex) {
  for (size_t i = 0; i < count; ++i) {
    header.setAttribute(rows[i].attribute, g_oEnvEntry.getValueByName(rows[i].key));
  }
}

constexpr AttributeKey kScanReply[] = {
    {"ARTICLENUMBER", "ArticleNumber"}, {"SERIAL", "SerialNumber"}, {"DEVICENAME", "DeviceName"},
    {"ETHADDR", "ethaddr"},             {"IPADDR", "ipaddr"},       {"DHCP", "dhcp"},
    {"NETMASK", "netmask"},             {"GATEWAYIP", "gatewayip"}, {"TCPPORT", "tcp_port"},
    {"TCPROPORT", "tcp_ro_port"},
};

// In the order they are set.
constexpr AttributeKey kNetworkSettings[] = {
    {"IPADDR", "ipaddr"}, {"GATEWAYIP", "gatewayip"}, {"NETMASK", "netmask"},
    {"DHCP", "dhcp"},     {"TCP_PORT", "tcp_port"},   {"TCPROPORT", "tcp_ro_port"},
};

// The port is called TCPPORT here but TCP_PORT in kNetworkSettings; both stand for the entry
// tcp_port.
constexpr AttributeKey kNetworkReply[] = {
    {"ARTICLENUMBER", "ArticleNumber"}, {"SERIAL", "SerialNumber"}, {"DEVICENAME", "DeviceName"},
    {"ETHADDR", "ethaddr"},             {"IPADDR", "ipaddr"},       {"TCPPORT", "tcp_port"},
    {"TCPROPORT", "tcp_ro_port"},
};

// Takes the length from the array type, so a row added to a table is counted without further
// changes, and a plain pointer does not compile.
template <size_t N>
constexpr size_t countOf(const AttributeKey (&)[N]) {
  return N;
}

}  // namespace

void CommandHandler::populateScanOrlaxaReply(MessagePtr& message) {
  setStandardReplyHeader(message);
  {
    // The inner block ends the lock before the header is stored and broadcast, so sending does not
    // keep others from the environment.
    EnvLockGuard lock(g_oEnvEntry);
    vSetFromEnvironment(header, kScanReply, countOf(kScanReply));
    header.setAttribute("TYPE", g_oEnvEntry.getOmbrelType());
  }
  storeTavoHeader(message, true);
  vBroadcastUdpReply(*message, true);
}

// The caller's ethaddr is left in normalised form whether or not it matches. On a match the header
// gets the device's own spelling of the address; the broadcast follows in both cases, and only the
// return value tells them apart.
bool CommandHandler::doMACFilteringAndSetAddress(std::string& ethaddr, MessagePtr& message) {
  bool match = false;
  {
    EnvLockGuard lock(g_oEnvEntry);
    const std::string& own = g_oEnvEntry.getValueByName("ethaddr");
    ethaddr = normalisedMac(ethaddr);
    match = bSameMac(ethaddr, own);
    if (match) header.setAttribute("ETHADDR", own);
  }
  vBroadcastUdpReply(*message, true);
  return match;
}

eTCP_RESULT commandrow::eScan(CommandHandler& h, MessagePtr& m) {
  if (m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
    h.populateScanOrlaxaReply(m);
  } else {
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;  // another device's reply
  }
  return E_TCP_OK;
}

// The request is addressed by ETHADDR. Without that attribute, or with the address of another
// device, the result is E_TCP_EXECUTION and no setting is touched.
eTCP_RESULT commandrow::eSetNetwork(CommandHandler& h, MessagePtr& m) {
  eTCP_RESULT code = E_TCP_OK;
  std::string ethaddr;
  if (h.header.getAttribute("ETHADDR", ethaddr) != TavoHeader::kFound) code = E_TCP_EXECUTION;
  if (code == E_TCP_OK) {
    EnvLockGuard lock(g_oEnvEntry);
    if (!bSameMac(ethaddr, g_oEnvEntry.getValueByName("ethaddr"))) code = E_TCP_EXECUTION;
    if (code == E_TCP_OK) {
      for (const AttributeKey& row : kNetworkSettings) {
        // An absent attribute leaves its entry alone: a request with only ETHADDR and IPADDR
        // changes ipaddr and nothing else.
        std::string value;
        // A value the entry's format refuses is skipped.
        if (h.header.getAttribute(row.attribute, value) == TavoHeader::kFound) {
          g_oEnvEntry.setValue(row.key, value);
        }
      }
      if (!cPersistentEnvironment::Instance().syncEnvironment()) code = E_TCP_EXECUTION;
    }
    if (code == E_TCP_OK) {
      h.sendEnvChangeNotification("ipaddr");
      h.setStandardReplyHeader(m);
      // Read back from the environment instead of echoing the request, so for a refused value the
      // reply shows the one still in force.
      vSetFromEnvironment(h.header, kNetworkReply, countOf(kNetworkReply));
      h.storeTavoHeader(m, true);
    }
  }
  vBroadcastUdpReply(*m, false);
  return code;
}
