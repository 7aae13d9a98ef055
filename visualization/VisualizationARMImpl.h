#pragma once
// The browser half of the visualization, on the command side. It keeps what the
// evaluation half last sent, by command, for the web pages to pick up; the page
// state and the subscriptions come with the web interface. Safe for any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "utils/Mutex.h"

class Channel;
class Message;
class Q_P_Project;

namespace WebVisualization {

class VisualizationARMImpl {
 public:
  // `commandChannel`: the channel of the command thread, for requests to the
  // evaluation half.
  explicit VisualizationARMImpl(std::shared_ptr<Channel> commandChannel);
  VisualizationARMImpl(const VisualizationARMImpl&) = delete;
  VisualizationARMImpl& operator=(const VisualizationARMImpl&) = delete;

  // After a project load, set or clear; `project` only counts when `loaded`.
  void handleProjectLoadingFinished(bool loaded, Q_P_Project& project);
  // After a default tree was made.
  void handleProjectNew();
  // Data of the evaluation half (0xA001 node data, 0xA002 output data, 0xA004 debug
  // info, 0xA005 evaluation side started); the caller keeps the message.
  void receiveFromDSP(const Message& message, unsigned short command);

  // What the last message of that command carried; empty when none came since the
  // last reset of the page state.
  std::vector<uint8_t> lastData(unsigned short command) const;
  // Page-state resets so far.
  unsigned resets() const;

 private:
  void resetPageState();

  const std::shared_ptr<Channel> m_poCommandChannel;
  mutable Mutex m_oMutex;
  std::map<unsigned short, std::vector<uint8_t>> m_oData GUARDED_BY(m_oMutex);
  unsigned m_u32Resets GUARDED_BY(m_oMutex) = 0;
  const std::string m_oTimerLabel = "DATA_RECV_TMR";
};

}  // namespace WebVisualization
