// The file-output proxy and its save request record.

#include "evaluation/FtpProxySender.h"

#include <gtest/gtest.h>

#include "evaluation/FtpDspToArmData.h"
#include "tests/evaluation/ProxyChannels.h"

namespace {

using FtpProxySenderTest = ProxyChannels;

// Byte i of the image is i * 31 cut to eight bits, so byte 9 is 279 - 256 = 23. As 31 is odd, the
// values repeat only after 256 bytes, and a shifted or shortened image shows up in same(). With 0
// the image stays empty.
FtpDspToArmData sample(std::size_t imageBytes) {
  FtpDspToArmData r;
  r.destination = 1;
  r.errorBitSelector = 7;
  r.baseName = "B";
  r.imageType = 1;
  r.fileName = "N";
  r.text = "t";
  for (std::size_t i = 0; i < imageBytes; ++i) r.image.push_back(static_cast<uint8_t>(i * 31));
  return r;
}

// Hands over every part of a record, but the tests look for a request only after
// runStateMachine().
void give(FtpProxySender& proxy, const FtpDspToArmData& r) {
  proxy.sendHeaderData(r.destination, r.errorBitSelector, r.baseName, r.imageType);
  proxy.sendFileName(r.fileName);
  proxy.sendStringData(r.text);
  proxy.sendPclData(r.image);
}

// Compares each field that sample() fills. A field added to the record has to be added here and in
// sample(), or its loss on the way would go unnoticed.
bool same(const FtpDspToArmData& a, const FtpDspToArmData& b) {
  return a.destination == b.destination && a.errorBitSelector == b.errorBitSelector &&
         a.baseName == b.baseName && a.imageType == b.imageType && a.fileName == b.fileName &&
         a.text == b.text && a.image == b.image;
}

TEST_F(FtpProxySenderTest, TheSaveRequestCarriesTheRecordToTheCommandThread) {
  FtpDspToArmData empty;
  FtpDspToArmData megabyte = sample(1 << 20);
  FtpDspToArmData binaryNames = sample(3);
  // The explicit length keeps the zero byte and the "b" behind it; built from the literal alone,
  // the name would end after "a".
  binaryNames.baseName = std::string("a\0b", 3);
  for (const FtpDspToArmData& record : {empty, megabyte, binaryNames}) {
    // A new proxy for each record: no answer is given here, and a second file on the same proxy
    // would be dropped for want of a credit.
    FtpProxySender proxy(evaluation);
    give(proxy, record);
    proxy.runStateMachine();
    MessagePtr request = command->receiveMessageNonBlocking();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_SAVE_BINARY_SE);
    EXPECT_EQ(request->m_stThreadMsg.eDir, E_DIR_REQUEST);
    EXPECT_EQ(request->source(), E_THREAD_DSP_CORE);
    FtpDspToArmData got;
    ASSERT_TRUE(deserializeFromMessage(got, *request));
    EXPECT_TRUE(same(got, record));
  }
}

TEST(FtpDspToArmData, ARecordCutAnywhereIsRefused) {
  const std::vector<uint8_t> whole = serializeRecord(sample(10));
  // Runs from no bytes at all to one byte short of the whole record, so no end of a field may pass
  // for the end of the record.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    FtpDspToArmData got;
    EXPECT_FALSE(deserializeRecord(got, whole.data(), cut)) << cut;
  }
  FtpDspToArmData got;
  EXPECT_TRUE(deserializeRecord(got, whole.data(), whole.size()));
  // A count far beyond the data is not followed.
  std::vector<uint8_t> huge = whole;
  // The buffer keeps its length while bytes 8 to 15 take their highest value. The offset depends
  // on the record's layout: a field put in front of this count moves it.
  for (int i = 0; i < 8; ++i) huge[8 + i] = 0xFF;
  EXPECT_FALSE(deserializeRecord(got, huge.data(), huge.size()));
}

TEST(FtpDspToArmData, FileNamesByImageType) {
  FtpDspToArmData r = sample(0);
  EXPECT_EQ(r.textFileName(), "BN.txt");
  // An image type outside 0 to 2 gives an empty name, not "BN" without an ending.
  const std::pair<uint32_t, const char*> kCases[] = {
      {0, "BN.bmp"}, {1, "BN.jpg"}, {2, "BN.xyzi"}, {3, ""}};
  for (const auto& c : kCases) {
    r.imageType = c.first;
    EXPECT_EQ(r.imageFileName(), c.second) << c.first;
  }
}

TEST_F(FtpProxySenderTest, AFileGivenBeforeTheLastIsSavedIsLostAndFlagged) {
  struct Case {
    uint32_t destination, selector, bits;
  };
  // Destination 0 adds the FTP bit, 1 the SD card bit and 2 neither; selector 4 turns the warning
  // into an error.
  const Case kCases[] = {
      {0, 0, DEVICE_STATE_WARNING | DEVICE_STATE_FTP_OUTPUT},
      {1, 0, DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD},
      {1, 4, DEVICE_STATE_ERROR | DEVICE_STATE_SD_CARD},
      {2, 0, DEVICE_STATE_WARNING},
  };
  for (const Case& c : kCases) {
    // The state word is global and compared as a whole, so bits left by the previous case would
    // fail this one.
    g_stDeviceState.store(0);
    FtpProxySender proxy(evaluation);
    FtpDspToArmData r = sample(4);
    r.destination = c.destination;
    r.errorBitSelector = c.selector;
    give(proxy, r);
    proxy.runStateMachine();
    EXPECT_EQ(g_stDeviceState.load(), 0u);
    // The first file is still unanswered, so its credit is out and this one is dropped: one
    // request arrives, not two.
    give(proxy, r);
    proxy.runStateMachine();
    EXPECT_EQ(g_stDeviceState.load(), c.bits) << c.destination << "/" << c.selector;
    EXPECT_EQ(proxy.boundedChannel().stats().dropped, 1u);
    EXPECT_TRUE(command->receiveMessageNonBlocking());
    EXPECT_FALSE(command->receiveMessageNonBlocking());
    // The answer returns the credit and its code.
    proxy.replyReceived(1112);
    EXPECT_EQ(proxy.errorCode(), 1112);
    // Nothing new was given, yet a request leaves: with the credit back, a run sends the record
    // the proxy still holds.
    proxy.runStateMachine();
    EXPECT_TRUE(command->receiveMessageNonBlocking());
  }
}

TEST_F(FtpProxySenderTest, AnImageWrittenIntoThePlaceholderIsKeptAndThenReleased) {
  FtpProxySender proxy(evaluation);
  proxy.sendHeaderData(1, 0, "B", 1);
  uint8_t* at = proxy.getImageDataPlaceholder(8);
  ASSERT_NE(at, nullptr);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(i + 1);
  proxy.sendImageData(at, 5);  // fewer bytes written than asked for
  proxy.runStateMachine();
  MessagePtr first = command->receiveMessageNonBlocking();
  ASSERT_TRUE(first);
  FtpDspToArmData got;
  ASSERT_TRUE(deserializeFromMessage(got, *first));
  EXPECT_EQ(got.image, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // The next file has no image unless given one; the names stay.
  proxy.replyReceived(0);
  proxy.runStateMachine();
  MessagePtr second = command->receiveMessageNonBlocking();
  ASSERT_TRUE(second);
  // got still holds the five bytes of the first file, so an empty image also shows that reading
  // replaces the old content.
  ASSERT_TRUE(deserializeFromMessage(got, *second));
  EXPECT_TRUE(got.image.empty());
  EXPECT_EQ(got.baseName, "B");
}

}  // namespace
