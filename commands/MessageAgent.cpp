/*
 * Runs the message loop of one thread. Each pass takes at most one message from the agent channel,
 * lets eCommandAgent execute it and sends the outcome back through the same channel. The pass then
 * looks at shared state, the process globals and g_oReport, and queues new output for the UART,
 * inet and UDP side. nMessageHandler builds the agent, calls setup() once and then repeats loop();
 * the UART cache and the last result live in the agent and carry over from pass to pass.
 */
#include "commands/MessageAgent.h"

#include "MessageQueue/Channels/Channel.h"
#include "commands/CommandAgent.h"
#include "commands/EvaluationAccess.h"
#include "environment/Report.h"
#include "platform/idata/TeachPlusRecord.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadSleep.h"

// Filled by the MessageAgent constructor. It shares ownership, so the channel stays alive after
// the agent is gone, and a second agent would replace it.
std::shared_ptr<Channel> commandAgentChannel;

// The bounded channels all wrap m_channel, each with its own credit count. They are given the
// member because the parameter is empty once it has been moved from, so m_channel has to be
// declared before them.
MessageAgent::MessageAgent(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                           WebVisualization::VisualizationDSPImpl& dsp, IData*& root)
    : m_channel(std::move(channel)),
      m_teachPlusChannel(teachPlusChannel),
      m_displayDataChannel(m_channel, kDisplayDataCredits),
      m_uartChannel(m_channel, kUartCredits),
      m_inetOutChannel(m_channel, kInetOutCredits),
      m_displayIoConfigChannel(m_channel, kDisplayIoConfigCredits),
      m_dsp(dsp),
      m_root(root),
      m_tpRecord(getTPRecord()) {
  commandAgentChannel = m_channel;
}

void MessageAgent::setup() {
  m_uartSlotCache = st_slot();
  // Warnings of the start-up (the SD card) are gone once the evaluation runs.
  resetDeviceStates();
  g_tskMessageReady.post();
  this_thread::usleep(5000);
}

void MessageAgent::loop() {
  bool idle = true;
  MessagePtr message = m_channel->receiveMessageNonBlocking();
  checkMessageIdle(idle, message);
  if (message) {
    ThreadMsg& m = message->m_stThreadMsg;
    if (m.eMsgFormat != E_FORMAT_BINARY) {
      // Only what the command thread dispatched is executed.
      m.eDir = E_DIR_REPLY_ERROR;
      m.eResultCode = m_lastResult;
      m_channel->sendMessage(message);
    } else {
      // The agent decides through eDir what becomes of the message: a reply direction gets the
      // result code and goes back, a request is passed on without one, and anything else sends
      // nothing. Since m refers into the message, the message must still exist when the switch
      // reads it.
      m_lastResult = eCommandAgent(m_root, message, m_channel, m_teachPlusChannel,
                                   m_displayDataChannel, m_uartChannel, m_inetOutChannel,
                                   m_displayIoConfigChannel, m_dsp, m_inetSlots);
      switch (m.eDir) {
        case E_DIR_REPLY_OK:
        case E_DIR_REPLY_ERROR:
          m.eResultCode = m_lastResult;
          m_channel->sendMessage(message);
          break;
        case E_DIR_REQUEST:
          m_channel->sendMessage(message);  // an agent passed it on
          break;
        default:
          break;  // consumed
      }
    }
  }
  ProcessGlobals& block = globals();
  // UART and inet output is looked at only on a pass that finds the flag at 1. The report check
  // below has its own flag and runs on each pass.
  if (block.u32OutputChanged.load() == 1) {
    check_newUartSlotData(m_uartChannel, m_uartSlotCache);
    m_inetSlots.check_newINETData(m_inetOutChannel);
    block.u32OutputChanged.store(0);
  }
  check_newReportData(m_channel);
  if (idle) this_thread::standardThreadSleep();
}

void MessageAgent::onCloseEvent() { m_channel->close(); }

void check_newUartSlotData(BoundedChannel& uart, st_slot& cache) {
  // Copied once, so that the tests, the bytes sent and the new cache all describe the same image
  // even if the globals change meanwhile.
  const st_slot image = globals().slot();
  if (image.word(1) != 1 || image.word(2) == 0 || image == cache) return;
  MessagePtr message(new Message());
  ThreadMsg& m = message->m_stThreadMsg;
  m.eDir = E_DIR_SINGLE_ENDED;
  m.eMsgFormat = E_FORMAT_BINARY;
  m.eMsgCmd = E_CMD_PROCESS_DATA_TO_PROCESS_SE;
  message->setData(image.bytes.data(), image.bytes.size());
  message->appendDestination(E_THREAD_UART);
  uart.sendOrDiscardMessage(message);
  // A dropped image is not offered again until the image changes.
  cache = image;
}

void check_newReportData(const std::shared_ptr<Channel>& channel) {
  // Held to the end of the function, so testing m_bNewData, serializing and clearing it form one
  // step. Otherwise a report stored in between could have its flag cleared without being sent.
  ReportLock lock;
  if (!g_oReport.m_bEnabled || !g_oReport.m_bNewData) return;
  MessagePtr message(new Message());
  ThreadMsg& m = message->m_stThreadMsg;
  m.eDir = E_DIR_REQUEST;
  m.eMsgFormat = E_FORMAT_BINARY;
  m.eMsgCmd = E_CMD_PROCESS_DATA_REPORT_SE;
  message->appendDestination(E_THREAD_UDP);
  m.u32MsgParam = static_cast<uint32_t>(g_oReport.m_s32UdpPort);
  m.u32ReportIp = g_oReport.m_u32IpAddrDst;
  g_oReport.serializeToXml(message);
  channel->sendMessage(message);
  g_oReport.m_bNewData = false;
}

void nMessageHandler(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                     WebVisualization::VisualizationDSPImpl& dsp, IData*& root) {
  MessageAgent agent(std::move(channel), teachPlusChannel, dsp, root);
  agent.setup();
  for (;;) agent.loop();
}
