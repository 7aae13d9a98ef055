#pragma once
// Teach-plus recording on the evaluation side (group 0x9000). Only the credit
// return is built; the other commands answer E_TCP_UNKNOWN_COMMAND.

#include "MessageQueue/TcpResult.h"

class BoundedChannel;
class IData;
class Message;

class CommandAgentTeachPlusRecord {
 public:
  eTCP_RESULT Execute(Message& message, IData*& root, BoundedChannel& teachPlusSender);
  // After a run in recording mode; nothing is recorded yet.
  void SaveToArm(IData*& root, BoundedChannel& teachPlusSender);
};
