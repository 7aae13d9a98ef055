#pragma once
// The proxy of a project's file output: the collected file (header values, names,
// text, image bytes) becomes a save request for the command thread, which saves it
// on the card or uploads it and returns the credit with its result code. One file
// is in flight at a time; a file given meanwhile is lost and flagged in the device
// state.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/BoundedChannel.h"
#include "evaluation/DebugInfoProxy.h"
#include "evaluation/FtpDspToArmData.h"
#include "platform/idata/IFtp.h"

class FtpProxySender : public IFtp, public ICreditSender {
 public:
  explicit FtpProxySender(std::shared_ptr<Channel> channel);

  // Room for `size` bytes; the caller writes the image there, then calls
  // sendImageData with this address.
  uint8_t* getImageDataPlaceholder(int size) override;
  void sendImageData(uint8_t* data, int length) override;
  void sendPclData(const std::vector<uint8_t>& data) override { m_oRecord.image = data; }
  void sendStringData(const std::string& text) override { m_oRecord.text = text; }
  void sendFileName(const std::string& name) override { m_oRecord.fileName = name; }
  void sendHeaderData(unsigned destination, unsigned errorBitSelector, const std::string& baseName,
                      unsigned imageType) override;
  void runStateMachine() override;
  void replyReceived(unsigned code) override;
  bool isActive() override { return true; }
  void setIsActive(bool) override {}
  int errorCode() const override { return m_s32ErrorCode.load(); }
  const BoundedChannel& boundedChannel() const override { return m_oChannel; }

 private:
  void vReleaseImage();
  // The device-state bits of a file that was not handed on.
  void vMarkLost();

  BoundedChannel m_oChannel;           // one credit; atomic
  FtpDspToArmData m_oRecord;           // evaluation side only
  std::atomic<int> m_s32ErrorCode{0};  // written by the agent's credit return
};
