#pragma once
// A TCP sender for the tree's TCP output device that counts what it is asked.

#include "platform/idata/ITcp.h"

class CountingTcp : public ITcp {
 public:
  void setPort(int) override {}
  void setConnections(int) override {}
  void setIsActive(bool) override {}
  void setIsBlockingMode(bool) override {}
  void setIsFirstTime(bool) override {}
  void sendData(const std::string&) override {}
  void runStateMachine() override {}
  void replyReceived() override { ++replies; }
  void checkConnections() override { ++checks; }
  int errorCode() const override { return 0; }
  int replies = 0;
  int checks = 0;
};
