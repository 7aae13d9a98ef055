#pragma once
// Teach-plus playback on the evaluation side (group 0x8000). Only the stop is
// built; the other commands answer E_TCP_UNKNOWN_COMMAND.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MessageQueue/TcpResult.h"
#include "runtime/Semaphore.h"

class IData;
class Message;

class CommandAgentTeachPlusPlay {
 public:
  CommandAgentTeachPlusPlay();

  eTCP_RESULT Execute(Message& message, IData*& root);
  // The chunk settings of a record; none while playback is not built.
  void getChunkData(int record, std::vector<std::pair<std::string, std::string>>& pairs);
  void evaluate(const IData& root);
  void armAndRunFastRunEngine(IData*& root);

  std::atomic<bool> m_bArmed{false};  // atomic; read by the run engine
  std::map<uint32_t, uint32_t> m_oResults;  // evaluation side only
  cSemaphore m_oPlaySemaphore;             // one unit at start
};
