// The process-data group on the evaluation side: the credits the receivers of its
// senders return, the display's input, and the senders' debug figures.

#include <cstring>

#include "evaluation/CommandAgent.h"
#include "evaluation/CommandAgentReply.h"
#include "evaluation/DebugInfoProxy.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/ProcessGlobals.h"
#include "runtime/DataTree.h"
#include "runtime/TreeLock.h"

namespace {

// Pointers to the channels of the current call, not owned. They give kCredits a member to name for
// each sender; teachPlus has no credit row and is here for the debug figures.
struct Senders {
  BoundedChannel* displayData;
  BoundedChannel* uart;
  BoundedChannel* inetOut;
  BoundedChannel* displayIoConfig;
  BoundedChannel* teachPlus;
};

// The credit returns of the agent's own senders, by the notice that returns them.
struct CreditRow {
  EnumMsgCmd cmd;
  // A pointer to member, resolved against the Senders built for each call: the table can stay
  // constant although the channels arrive as parameters.
  BoundedChannel* Senders::*sender;
};

const CreditRow kCredits[] = {
    {E_CMD_PROCESS_DATA_TO_PROCESS_UART_QUEUED_IN_SE, &Senders::uart},
    {E_CMD_PROCESS_DATA_TO_PROCESS_INET_QUEUED_IN_SE, &Senders::inetOut},
    {E_CMD_PROCESS_DATA_DISPLAY_QUEUED_IN_SE, &Senders::displayData},
    {E_CMD_PROCESS_DATA_IO_CONFIG_QUEUED_IN_SE, &Senders::displayIoConfig},
};

// Notices of the group that must not reach the evaluation side.
const EnumMsgCmd kRefused[] = {
    E_CMD_PROCESS_DATA_FROM_PROCESS_SE,
    E_CMD_PROCESS_DATA_SAVE_BINARY_SE,
    E_CMD_PROCESS_DATA_REPORT_SE,
    E_CMD_PROCESS_RECONNECT_PROFINET_SE,
};

// A 32-bit word followed directly by a 16-bit one: 4 + 2 = 6 bytes, without padding. The copies in
// eFromDisplay rely on this layout.
constexpr size_t kDisplayInputSize = 6;

eTCP_RESULT eFromDisplay(Message& message,
                         WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  // A shorter payload holds no input: nothing is read past its end.
  if (message.getDataSize() < kDisplayInputSize) return E_TCP_WRONG_PARAMETER;
  uint32_t word = 0;
  uint16_t half = 0;
  // Copied rather than cast, because the payload need not be aligned for a 32-bit read. The bytes
  // are taken in the host's order.
  std::memcpy(&word, message.getDataPointer(), sizeof word);
  std::memcpy(&half, message.getDataPointer() + sizeof word, sizeof half);
  // Held over both stores and the run, so another holder of the tree lock sees the two parts of
  // one input together, never a new word beside an old half.
  TreeLock tree;
  globals().u32DisplayInput.store(word);
  globals().u16DisplayInput.store(half);
  vPerformRunIfNeeded(g_oDataTree.root(), dsp, true, side);
  return E_TCP_OK;
}

eTCP_RESULT eDebug(Message& message, const Senders& senders) {
  // The reply's data is the lines alone, not the request's header before them.
  message.clearData();
  appendDebugInfo(message, "VexaloInetOut", *senders.inetOut);
  appendDebugInfo(message, "DisplayI/OConfig", *senders.displayIoConfig);
  appendDebugInfo(message, "DisplayData", *senders.displayData);
  // This line is a fixed text; no counter is read for it.
  appendDebugString(message, "TcpIpc", "Unknown");
  appendDebugInfoProxy<ICreditSender>(message, "UdpIpc", IDataDevComUdp::getProxy());
  appendDebugInfo(message, "Uart", *senders.uart);
  appendDebugInfo(message, "Teach+", *senders.teachPlus);
  appendDebugInfoProxy<ICreditSender>(message, "Ftp", IDataDevComFtp::getProxy());
  return eReplyOk(message);
}

}  // namespace

eTCP_RESULT eCommandAgentTAVO_Process(const std::shared_ptr<Channel>&,
                                      MessagePtr& message, BoundedChannel& displayData,
                                      BoundedChannel& uart, BoundedChannel& inetOut,
                                      BoundedChannel& displayIoConfig, BoundedChannel& teachPlus,
                                      WebVisualization::VisualizationDSPImpl& dsp,
                                      INETSlotHandler&, EvaluationSide& side) {
  Message& m = *message;
  // The error direction is set before any branch, so a branch that ends early needs no direction
  // of its own; eDebug turns it into a success through eReplyOk.
  vReplyErrorUnlessSingleEnded(m);
  Senders senders{&displayData, &uart, &inetOut, &displayIoConfig, &teachPlus};
  const EnumMsgCmd cmd = m.m_stThreadMsg.eMsgCmd;
  // The uart notice, for example, matches the first row, which selects senders.uart and returns
  // its credit. Commands without a row fall through to the switch.
  for (const CreditRow& row : kCredits) {
    if (row.cmd != cmd) continue;
    (senders.*row.sender)->replyReceived();
    return E_TCP_OK;
  }
  switch (cmd) {
    case E_CMD_PROCESS_DATA_FROM_DISPLAY_SE:
      return eFromDisplay(m, dsp, side);
    case E_CMD_PROCESS_DATA_BINARY_QUEUED_IN_SE:
      // The shared pointer keeps the proxy alive during the call. Without a proxy there is nobody
      // to credit, and the notice still returns E_TCP_OK. Unlike the TCP and UDP cases, this one
      // hands on the message parameter.
      if (std::shared_ptr<IFtp> proxy = IDataDevComFtp::getProxy()) {
        proxy->replyReceived(m.m_stThreadMsg.u32MsgParam);
      }
      return E_TCP_OK;
    case E_CMD_PROCESS_DATA_TCP_QUEUED_IN_SE:
      if (std::shared_ptr<ITcp> proxy = IDataDevComTcpIp::getProxy()) proxy->replyReceived();
      return E_TCP_OK;
    case E_CMD_PROCESS_DATA_UDP_SEND_DATA_QUEUED_IN_SE:
      if (std::shared_ptr<IUdp> proxy = IDataDevComUdp::getProxy()) proxy->replyReceived();
      return E_TCP_OK;
    case E_CMD_PROCESS_DATA_DEBUG:
      return eDebug(m, senders);
    default:
      break;
  }
  // Both ways out return the same code and differ in the direction: a listed notice keeps the one
  // it has, while any other command is marked as an error reply even if it came single-ended.
  for (EnumMsgCmd refused : kRefused) {
    if (refused == cmd) return E_TCP_EXECUTION;
  }
  m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
  return E_TCP_EXECUTION;
}
