#include "evaluation/MessageAgent.h"

#include <poll.h>

#include <vector>

#include "MessageQueue/Channels/Channel.h"
#include "evaluation/CommandAgent.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "evaluation/NonBlockingSender.h"
#include "environment/Report.h"
#include "platform/idata/TeachPlusRecord.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadSleep.h"
#include "visualization/VisualizationDSPImpl.h"

std::shared_ptr<Channel> commandAgentChannel;

MessageAgent::~MessageAgent() = default;

MessageAgent::MessageAgent(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                           WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side,
                           std::chrono::milliseconds idleWait)
    : m_channel(std::move(channel)),
      m_teachPlusChannel(teachPlusChannel),
      m_displayDataChannel(m_channel, kDisplayDataCredits),
      m_uartChannel(m_channel, kUartCredits),
      m_inetOutChannel(m_channel, kInetOutCredits),
      m_displayIoConfigChannel(m_channel, kDisplayIoConfigCredits),
      m_dsp(dsp),
      m_side(side),
      m_idleWait(idleWait),
      m_sender(std::make_unique<NonBlockingSender>(m_channel)),
      m_tpRecord(getTPRecord()) {
  commandAgentChannel = m_channel;
}

void MessageAgent::setup() {
  m_uartSlotCache = st_slot();
  // Warnings of the start-up (the SD card) are gone once the evaluation runs.
  resetDeviceStates();
  g_tskMessageReady.post();
  this_thread::waitForWakeup(m_channel->wakeupFd(), kSetupPauseUs);
}

void MessageAgent::loop() {
  bool idle = true;
  // Replies the next hop could not take before go first, in their order.
  m_sender->flush();
  MessagePtr message = m_channel->receiveMessageNonBlocking();
  checkMessageIdle(idle, message);
  if (message) {
    ThreadMsg& m = message->m_stThreadMsg;
    if (m.eMsgFormat != E_FORMAT_BINARY) {
      // Only what the command thread dispatched is executed.
      m.eDir = E_DIR_REPLY_ERROR;
      m.eResultCode = m_lastResult;
      m_sender->send(message);
    } else {
      // The request, and the client's next one that often follows its reply at
      // once, go before node lists that can wait.
      WebVisualization::VisualizationDSPImpl::Serving serving(m_dsp);
      m_lastResult = eCommandAgent(message, m_channel, m_teachPlusChannel,
                                   m_displayDataChannel, m_uartChannel, m_inetOutChannel,
                                   m_displayIoConfigChannel, m_dsp, m_inetSlots, m_side);
      switch (m.eDir) {
        case E_DIR_REPLY_OK:
        case E_DIR_REPLY_ERROR:
          m.eResultCode = m_lastResult;
          m_sender->send(message);
          break;
        case E_DIR_REQUEST:
          m_sender->send(message);  // an agent passed it on
          break;
        default:
          break;  // consumed
      }
    }
  }
  ProcessGlobals& block = globals();
  if (block.u32OutputChanged.load() == 1) {
    check_newUartSlotData(m_uartChannel, m_uartSlotCache);
    m_inetSlots.check_newINETData(m_inetOutChannel);
    block.u32OutputChanged.store(0);
  }
  check_newReportData(*m_sender);
  if (!idle) return;
  // Ends when a message arrives, the channel is closed for the stop, or the
  // output word or the report may have changed; a signal given since the checks
  // above ends it at once. Without both descriptors, or with replies to retry,
  // the agent looks again after the short pause.
  const int channelFd = m_channel->wakeupFd();
  const bool bLong = channelFd >= 0 && m_side.agentWake.fd() >= 0 && m_sender->empty();
  std::vector<pollfd> fds{pollfd{channelFd, POLLIN, 0}};
  m_side.agentWake.vWait(fds, bLong ? m_idleWait : kRetryPause);
}

void MessageAgent::onCloseEvent() { m_channel->close(); }

void check_newUartSlotData(BoundedChannel& uart, st_slot& cache) {
  const st_slot image = globals().slot();
  if (image.word(1) != 1 || image.word(2) == 0 || image == cache) return;
  MessagePtr message = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_BINARY,
                                     E_CMD_PROCESS_DATA_TO_PROCESS_SE, {E_THREAD_UART});
  message->setData(image.bytes.data(), image.bytes.size());
  uart.sendOrDiscardMessage(message);
  // A dropped image is not offered again until the image changes.
  cache = image;
}

void check_newReportData(NonBlockingSender& sender) {
  ReportLock lock;
  if (!g_oReport.m_bEnabled || !g_oReport.m_bNewData) return;
  MessagePtr message = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY,
                                     E_CMD_PROCESS_DATA_REPORT_SE, {E_THREAD_UDP});
  ThreadMsg& m = message->m_stThreadMsg;
  m.u32MsgParam = static_cast<uint32_t>(g_oReport.m_s32UdpPort);
  m.u32ReportIp = g_oReport.m_u32IpAddrDst;
  g_oReport.serializeToXml(message);
  sender.send(message);
  g_oReport.m_bNewData = false;
}

void nMessageHandler(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                     WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side) {
  MessageAgent agent(std::move(channel), teachPlusChannel, dsp, side);
  agent.setup();
  for (;;) agent.loop();
}
