/*
 * Abstract interface that separates connection settings, text sending, state machine steps and
 * reply notices, so that calling code depends on no particular socket implementation; errors are
 * read back as a number.
 */
#pragma once
// The program's sender behind the tree's TCP output device.

#include <string>

class ITcp {
 public:
  virtual ~ITcp() = default;
  virtual void setPort(int port) = 0;
  virtual void setConnections(int count) = 0;
  virtual void setIsActive(bool on) = 0;
  virtual void setIsBlockingMode(bool on) = 0;
  virtual void setIsFirstTime(bool on) = 0;
  virtual void sendData(const std::string& text) = 0;
  virtual void runStateMachine() = 0;
  virtual void replyReceived() = 0;
  virtual void checkConnections() = 0;
  virtual int errorCode() const = 0;
};
