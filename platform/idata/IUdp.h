#pragma once
// The program's sender behind the tree's UDP output device.

#include <string>

class IUdp {
 public:
  virtual ~IUdp() = default;
  virtual void sendData(const std::string& text) = 0;
  virtual void replyReceived() = 0;
  virtual void runStateMachine() = 0;
};
