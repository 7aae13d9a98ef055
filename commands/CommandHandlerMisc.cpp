// The device group on the command thread. Commands that need the evaluation side are
// forwarded there and completed when the answer comes back through here.

#include <arpa/inet.h>

#include <string>

#include "commands/CommandHandler.h"
#include "commands/CommandRows.h"
#include "commands/DeviceCommands.h"
#include "platform/idata/HelpersIData.h"
#include "runtime/DataTree.h"
#include "runtime/DeviceState.h"
#include "runtime/TreeLock.h"

namespace {

bool isRequest(const Message& m) { return m.m_stThreadMsg.eDir == E_DIR_REQUEST; }

eTCP_RESULT eForward(MessagePtr& m) {
  // A full route keeps the request's own, so its error reply still finds the client.
  return m->sendNextToAndGetReply(E_THREAD_DSP_CORE) ? E_TCP_OK : E_TCP_EXECUTION;
}

// The reply to an OK answer: the header alone with one optional attribute.
eTCP_RESULT eCompleteOk(CommandHandler& h, MessagePtr& m, const char* name = nullptr,
                        const std::string& value = "") {
  if (m->m_stThreadMsg.eDir != E_DIR_REPLY_OK) return E_TCP_EXECUTION;  // shows the agent's code
  h.setStandardReplyHeader(m);
  if (name) h.header.setAttribute(name, value);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

}  // namespace

namespace commandrow {

eTCP_RESULT eForwarded(CommandHandler& h, MessagePtr& m) {
  return isRequest(*m) ? eForward(m) : eCompleteOk(h, m);
}

eTCP_RESULT eStateGet(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  h.header.setAttribute("STATE", static_cast<unsigned>(g_stDeviceState.load()));
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

eTCP_RESULT eStateClear(CommandHandler& h, MessagePtr& m) {
  h.setStandardReplyHeader(m);
  h.storeTavoHeader(m, true);
  g_stDeviceState.store(0);
  return E_TCP_OK;
}

eTCP_RESULT eTrigger(CommandHandler& h, MessagePtr& m) {
  // The payload still holds the request's header: it tells the protocol to answer in.
  tavoHeaderOf(h.header, *m);
  if (isRequest(*m)) return eForward(m);
  if (h.header.getProtocol() == TavoHeader::kProtocolBinaryTrigger) {
    // The short reply: its element tells OK from error, with no error text.
    h.header.fromString("<TOk/>");
    h.header.setDirection(m->m_stThreadMsg.eDir);
    h.storeTavoHeader(m, true);
    return E_TCP_OK;
  }
  std::string name;
  h.header.getAttribute("NAME", name);
  return eCompleteOk(h, m, "NAME", name);
}

eTCP_RESULT eReport(CommandHandler& h, MessagePtr& m) {
  if (isRequest(*m)) {
    // The report stream goes to the client that asked for it.
    in_addr requester{};
    const std::string dotted = m->getSourceIpStr();
    const bool known = inet_pton(AF_INET, dotted.c_str(), &requester) == 1;
    m->m_stThreadMsg.u32ReportIp = known ? requester.s_addr : 0;
  }
  return eForwarded(h, m);
}

eTCP_RESULT eOpticType(CommandHandler& h, MessagePtr& m) {
  if (isRequest(*m)) return eForward(m);
  return eCompleteOk(h, m, "TYPE", m->getDataString());
}

// Switches a device's acquisition on the command thread, holding the tree.
eTCP_RESULT eDeviceAcquisition(CommandHandler& h, MessagePtr& m) {
  tavoHeaderOf(h.header, *m);
  std::string name;
  std::string state;
  h.header.getAttribute("NAME", name);
  h.header.getAttribute("STATE", state);
  bool done;
  {
    TreeLock tree;
    done = HelpersIData::setDeviceAcquisition(g_oDataTree.root(), name, state);
  }
  if (!done) return E_TCP_EXECUTION;
  h.setStandardReplyHeader(m);
  h.header.setAttribute("NAME", name);
  h.header.setAttribute("STATE", state);
  h.storeTavoHeader(m, true);
  return E_TCP_OK;
}

}  // namespace commandrow
