/*
 * Collects one output file in m_oRecord and, in runStateMachine, sends it to the command thread as
 * a save request. The channel has a single credit, which replyReceived gives back, so a file
 * finished before that is dropped and marked in the device state. The image is released after each
 * attempt, while names, text and header values stay until they are set again.
 */
#include "evaluation/FtpProxySender.h"

#include <algorithm>

#include "runtime/DeviceState.h"

FtpProxySender::FtpProxySender(std::shared_ptr<Channel> channel)
    : m_oChannel(std::move(channel), 1) {
  m_oRecord.fileName.reserve(128);
  m_oRecord.text.reserve(128);
}

uint8_t* FtpProxySender::getImageDataPlaceholder(int size) {
  m_oRecord.image.resize(static_cast<std::size_t>(std::max(size, 0)));
  return m_oRecord.image.data();
}

void FtpProxySender::sendImageData(uint8_t* data, int length) {
  const std::size_t count = static_cast<std::size_t>(std::max(length, 0));
  // The placeholder's own bytes: assigning them to themselves would read freed memory.
  if (data == m_oRecord.image.data()) {
    // The image can only shrink here: a placeholder of 1000 bytes is cut to 800 by length 800 and
    // stays at 1000 for length 1200.
    m_oRecord.image.resize(std::min(count, m_oRecord.image.size()));
    return;
  }
  if (data == nullptr) {
    m_oRecord.image.clear();
    return;
  }
  m_oRecord.image.assign(data, data + count);
}

void FtpProxySender::sendHeaderData(unsigned destination, unsigned errorBitSelector,
                                    const std::string& baseName, unsigned imageType) {
  m_oRecord.destination = destination;
  m_oRecord.errorBitSelector = errorBitSelector;
  m_oRecord.baseName = baseName;
  m_oRecord.imageType = imageType;
}

// Swapping with an empty vector gives up the buffer; clear() would keep its capacity.
void FtpProxySender::vReleaseImage() { std::vector<uint8_t>().swap(m_oRecord.image); }

// Severity and destination are combined: a lost FTP file with a non-zero selector sets the error
// and FTP bits, an unknown destination leaves the severity bit alone.
void FtpProxySender::vMarkLost() {
  uint32_t bits = m_oRecord.errorBitSelector != 0 ? DEVICE_STATE_ERROR : DEVICE_STATE_WARNING;
  if (m_oRecord.destination == FtpDspToArmData::kToFtpServer) bits |= DEVICE_STATE_FTP_OUTPUT;
  if (m_oRecord.destination == FtpDspToArmData::kToSdCard) bits |= DEVICE_STATE_SD_CARD;
  setDeviceStateBits(bits);
}

void FtpProxySender::runStateMachine() {
  if (!m_oChannel.canSendMessage()) {
    // The previous file is still being saved: this one is lost.
    vReleaseImage();
    vMarkLost();
    m_oChannel.notifyDiscarded();
    return;
  }
  MessagePtr message = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY,
                                     E_CMD_PROCESS_DATA_SAVE_BINARY_SE, {E_THREAD_COMMAND});
  message->setData(serializeRecord(m_oRecord));
  vReleaseImage();
  // The command thread's inbox full: lost as well, the run does not wait for it.
  if (!m_oChannel.sendMessage(message)) vMarkLost();
}

void FtpProxySender::replyReceived(unsigned code) {
  // Stored before the credit returns, so once another file can be sent errorCode() already answers
  // for this one.
  m_s32ErrorCode.store(static_cast<int>(code));
  m_oChannel.replyReceived();
}
