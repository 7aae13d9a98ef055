#pragma once
// The evaluation side's request executor. It serves the evaluation channel: each
// message is executed by its group's agent and the answer sent on along its
// route. Between messages it offers changed process data to the UART side and
// sends the status report when the run engine has refreshed it. Only its own
// thread uses it. With nothing to do it waits for its channel or for the shared
// wake-up, which whoever refreshes the report or produces output signals; a stop
// closes the channel and so ends the wait. Its sends never wait for a full inbox:
// the command thread may be waiting for it.

#include <chrono>
#include <memory>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/TcpResult.h"
#include "evaluation/INETSlotHandler.h"
#include "platform/idata/ProcessGlobals.h"

class Channel;
class NonBlockingSender;
class cTeachPlusRecord;
struct EvaluationSide;
namespace WebVisualization {
class VisualizationDSPImpl;
}

class MessageAgent {
 public:
  // Credits of the own senders over the evaluation channel.
  static constexpr uint32_t kDisplayDataCredits = BOUNDED_CHANNEL_DEFAULT_SIZE;
  static constexpr uint32_t kUartCredits = BOUNDED_CHANNEL_DEFAULT_SIZE;
  static constexpr uint32_t kInetOutCredits = 4 * BOUNDED_CHANNEL_DEFAULT_SIZE;
  static constexpr uint32_t kDisplayIoConfigCredits = BOUNDED_CHANNEL_DEFAULT_SIZE;
  // After the run engine's release, before the first pass.
  static constexpr int64_t kSetupPauseUs = 5000;
  // The longest idle wait: every change the agent polls for ends it earlier.
  static constexpr std::chrono::milliseconds kIdleWait{1000};
  // The pace of retries while replies wait for room at their next hop.
  static constexpr std::chrono::milliseconds kRetryPause{6};

  // Publishes `channel` as commandAgentChannel. The agents work on the process's
  // tree (g_oDataTree); `side` outlives the agent.
  MessageAgent(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
               WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side,
               std::chrono::milliseconds idleWait = kIdleWait);
  ~MessageAgent();
  MessageAgent(const MessageAgent&) = delete;
  MessageAgent& operator=(const MessageAgent&) = delete;

  // Clears both device-state words and releases the run engine's start.
  void setup();
  // One pass: one message at most, then the UART slot and the report.
  void loop();
  void done() {}
  void onCloseEvent();

  eTCP_RESULT lastResult() const { return m_lastResult; }
  const BoundedChannel& uartChannel() const { return m_uartChannel; }

 private:
  const std::shared_ptr<Channel> m_channel;
  BoundedChannel& m_teachPlusChannel;
  BoundedChannel m_displayDataChannel;
  BoundedChannel m_uartChannel;
  BoundedChannel m_inetOutChannel;
  BoundedChannel m_displayIoConfigChannel;
  WebVisualization::VisualizationDSPImpl& m_dsp;
  EvaluationSide& m_side;
  const std::chrono::milliseconds m_idleWait;
  const std::unique_ptr<NonBlockingSender> m_sender;  // every send of the agent's own
  eTCP_RESULT m_lastResult = E_TCP_OK;
  st_slot m_uartSlotCache;
  INETSlotHandler m_inetSlots;
  cTeachPlusRecord* const m_tpRecord;
};

// Offers the shared slot image to the UART side when a sender is marked and the
// image differs from `cache`; the cache takes the image whether it was sent or
// dropped for want of a credit.
void check_newUartSlotData(BoundedChannel& uart, st_slot& cache);
// Sends the status report to the UDP endpoint when the stream is on and the
// run engine refreshed the figures.
void check_newReportData(NonBlockingSender& sender);

// Runs a message agent without a thread frame, for ever. Unused in the program.
void nMessageHandler(std::shared_ptr<Channel> channel, BoundedChannel& teachPlusChannel,
                     WebVisualization::VisualizationDSPImpl& dsp, EvaluationSide& side);

// The evaluation channel, for components outside the program; set by the agent.
extern "C" std::shared_ptr<Channel> commandAgentChannel;
