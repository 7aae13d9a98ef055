/*
 * Abstract interface through which images, point clouds, texts, names and header data are handed
 * over. Sending is separate from progress, which has its own state machine call, and from replies,
 * which come back as a code.
 */
#pragma once
// The program's sender behind the tree's file output device.

#include <cstdint>
#include <string>
#include <vector>

class IFtp {
 public:
  // Virtual, so deleting through this interface runs the implementation's destructor.
  virtual ~IFtp() = default;
  virtual uint8_t* getImageDataPlaceholder(int size) = 0;
  virtual void sendImageData(uint8_t* data, int length) = 0;
  virtual void sendPclData(const std::vector<uint8_t>& data) = 0;
  virtual void sendStringData(const std::string& text) = 0;
  virtual void sendFileName(const std::string& name) = 0;
  virtual void sendHeaderData(unsigned destination, unsigned errorBitSelector,
                              const std::string& baseName, unsigned imageType) = 0;
  virtual void runStateMachine() = 0;
  virtual void replyReceived(unsigned code) = 0;
  virtual bool isActive() = 0;
  virtual void setIsActive(bool on) = 0;
  virtual int errorCode() const = 0;
};
