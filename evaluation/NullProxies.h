/*
 * Output proxies that accept the calls and discard the data, so device code needs no branch of its
 * own for playback.
 */
#pragma once
// The UDP and file outputs while teach-plus plays recorded data: nothing leaves.

#include "platform/idata/IFtp.h"
#include "platform/idata/IUdp.h"

class NullUdpProxy : public IUdp {
 public:
  void sendData(const std::string&) override {}
  void replyReceived() override {}
  void runStateMachine() override {}
};

class NullFtpProxy : public IFtp {
 public:
  // No buffer exists to fill; sendImageData() ignores its pointer, so this null may be handed to
  // it.
  uint8_t* getImageDataPlaceholder(int) override { return nullptr; }
  void sendImageData(uint8_t*, int) override {}
  void sendPclData(const std::vector<uint8_t>&) override {}
  void sendStringData(const std::string&) override {}
  void sendFileName(const std::string&) override {}
  void sendHeaderData(unsigned, unsigned, const std::string&, unsigned) override {}
  void runStateMachine() override {}
  void replyReceived(unsigned) override {}
  // Stays false even after setIsActive(true), as no state is kept.
  bool isActive() override { return false; }
  void setIsActive(bool) override {}
  int errorCode() const override { return 0; }
};
