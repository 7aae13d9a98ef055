// The process-data group on the evaluation side: the credits the receivers of its
// senders return, the display's input, and the senders' debug figures.

#include <cstring>

#include "evaluation/AgentRows.h"
#include "evaluation/CommandAgentReply.h"
#include "evaluation/DebugInfoProxy.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/ProcessGlobals.h"
#include "runtime/DataTree.h"
#include "runtime/TreeLock.h"

namespace {

constexpr size_t kDisplayInputSize = 6;

eTCP_RESULT eFromDisplay(Message& message,
                         WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  // A shorter payload holds no input: nothing is read past its end.
  if (message.getDataSize() < kDisplayInputSize) return E_TCP_WRONG_PARAMETER;
  uint32_t word = 0;
  uint16_t half = 0;
  std::memcpy(&word, message.getDataPointer(), sizeof word);
  std::memcpy(&half, message.getDataPointer() + sizeof word, sizeof half);
  TreeLock tree;
  globals().u32DisplayInput.store(word);
  globals().u16DisplayInput.store(half);
  vPerformRunIfNeeded(g_oDataTree.root(), dsp, true, side);
  return E_TCP_OK;
}

eTCP_RESULT eDebug(Message& message, const AgentCall& senders) {
  // The reply's data is the lines alone, not the request's header before them.
  message.clearData();
  appendDebugInfo(message, "VexaloInetOut", senders.inetOut);
  appendDebugInfo(message, "DisplayI/OConfig", senders.displayIoConfig);
  appendDebugInfo(message, "DisplayData", senders.displayData);
  appendDebugString(message, "TcpIpc", "Unknown");
  appendDebugInfoProxy<ICreditSender>(message, "UdpIpc", IDataDevComUdp::getProxy());
  appendDebugInfo(message, "Uart", senders.uart);
  appendDebugInfo(message, "Teach+", senders.teachPlus);
  appendDebugInfoProxy<ICreditSender>(message, "Ftp", IDataDevComFtp::getProxy());
  return eReplyOk(message);
}

// The group's frame: a request answers an error until the command succeeds.
Message& request(AgentCall& call) {
  vReplyErrorUnlessSingleEnded(*call.message);
  return *call.message;
}

// A credit back to one of the agent's own senders.
eTCP_RESULT eCredit(AgentCall& call, BoundedChannel& sender) {
  request(call);
  sender.replyReceived();
  return E_TCP_OK;
}

}  // namespace

namespace agentrow {

eTCP_RESULT agentUartCredit(AgentCall& call) { return eCredit(call, call.uart); }
eTCP_RESULT agentInetCredit(AgentCall& call) { return eCredit(call, call.inetOut); }
eTCP_RESULT agentDisplayCredit(AgentCall& call) { return eCredit(call, call.displayData); }
eTCP_RESULT agentIoConfigCredit(AgentCall& call) { return eCredit(call, call.displayIoConfig); }

eTCP_RESULT agentFtpCredit(AgentCall& call) {
  Message& m = request(call);
  if (std::shared_ptr<IFtp> proxy = IDataDevComFtp::getProxy()) {
    proxy->replyReceived(m.m_stThreadMsg.u32MsgParam);
  }
  return E_TCP_OK;
}

eTCP_RESULT agentTcpCredit(AgentCall& call) {
  request(call);
  if (std::shared_ptr<ITcp> proxy = IDataDevComTcpIp::getProxy()) proxy->replyReceived();
  return E_TCP_OK;
}

eTCP_RESULT agentUdpCredit(AgentCall& call) {
  request(call);
  if (std::shared_ptr<IUdp> proxy = IDataDevComUdp::getProxy()) proxy->replyReceived();
  return E_TCP_OK;
}

eTCP_RESULT agentFromDisplay(AgentCall& call) {
  return eFromDisplay(request(call), call.dsp, call.side);
}

eTCP_RESULT agentDebug(AgentCall& call) { return eDebug(request(call), call); }

}  // namespace agentrow
