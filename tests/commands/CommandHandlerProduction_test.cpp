// The production and process-data groups on the command thread, the test playing
// the client and the evaluation side.

#include <gtest/gtest.h>

#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "commands/ResultFileSave.h"
#include "evaluation/FtpDspToArmData.h"
#include "tests/commands/CommandHandlerFixture.h"

namespace {

// The marker is returned both when the attribute is missing and when the data does not start with
// a readable header.
std::string attribute(const Message& reply, const char* name) {
  TavoHeader h;
  std::string value = "<absent>";
  if (h.fromVector(reply.data()) == 0) h.getAttribute(name, value);
  return value;
}

class ProductionTest : public CommandHandlerTest {
 protected:
  // The request from the command port, answered by the evaluation side with
  // `dir` and `payload`; the client's reply.
  MessagePtr roundTrip(const std::string& request, EnumDirection dir, const std::string& payload) {
    send(*tcp, textRequest(request));
    step();
    MessagePtr atEvaluation = evaluation->receiveMessageNonBlocking();
    // A request the handler refuses is never forwarded, and its reply is already waiting for the
    // client; `dir` and `payload` then go unused.
    if (!atEvaluation) return tcp->receiveMessageNonBlocking();  // answered at once
    atEvaluation->m_stThreadMsg.eDir = dir;
    atEvaluation->setData(payload);
    evaluation->sendMessage(atEvaluation);
    step();
    return tcp->receiveMessageNonBlocking();
  }
};

// The answer's text becomes the attribute's value unchanged, under a name that depends on the
// command. The payload itself is not passed on, so the reply is no longer than its header.
TEST_F(ProductionTest, AnOkAnswerBecomesTheReplyWithItsAttribute) {
  const std::pair<EnumMsgCmd, const char*> kCases[] = {
      {E_CMD_PRODUCTION_FL_GETSERIAL, "SERIAL"},
      {E_CMD_PRODUCTION_FL_ISZERO, "ZERO"},
      {E_CMD_PRODUCTION_FL_GETFW, "FIRMWARE"},
      {E_CMD_PRODUCTION_GET_TEMPERATURE, "TEMPERATURE"},
  };
  for (const auto& c : kCases) {
    MessagePtr reply = roundTrip(req(c.first), E_DIR_REPLY_OK, "v-17");
    ASSERT_TRUE(reply) << c.second;
    EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK) << c.second;
    EXPECT_EQ(attribute(*reply, c.second), "v-17");
    EXPECT_EQ(parse(*reply).payloadSize, parse(*reply).headerSize);
  }
  // A reset has no attribute to fill, so the text of its answer must not lengthen the reply.
  MessagePtr reset = roundTrip(req(E_CMD_PRODUCTION_FL_RESET), E_DIR_REPLY_OK, "ignored");
  ASSERT_TRUE(reset);
  EXPECT_EQ(parse(*reset).dir, E_DIR_REPLY_OK);
  EXPECT_EQ(parse(*reset).payloadSize, parse(*reset).headerSize);
}

// roundTrip replaces the message's data with "99", so the address in the reply cannot come from
// there: the handler has to keep it from the request, in the spelling the client used.
TEST_F(ProductionTest, AReadKeepsItsAddressForTheAnswer) {
  MessagePtr reply = roundTrip(req(E_CMD_PRODUCTION_FL_READ, " ADDRESS=\"0x10\""), E_DIR_REPLY_OK, "99");
  ASSERT_TRUE(reply);
  EXPECT_EQ(attribute(*reply, "ADDRESS"), "0x10");
  EXPECT_EQ(attribute(*reply, "VALUE"), "99");
  // Without an address nothing is forwarded.
  reply = roundTrip(req(E_CMD_PRODUCTION_FL_READ), E_DIR_REPLY_OK, "");
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
}

TEST_F(ProductionTest, AnErrorAnswerIsAnExecutionError) {
  // The address is given so that the request gets past the check for it and the error really stems
  // from the answer.
  MessagePtr reply = roundTrip(req(E_CMD_PRODUCTION_FL_READ, " ADDRESS=\"1\""), E_DIR_REPLY_ERROR, "");
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
}

TEST_F(ProductionTest, TheWhiteBalanceAnswerGivesBothGains) {
  const double gains[2] = {1.5, 0.25};
  // The answer is the raw bytes of two doubles, red gain first. The length is passed explicitly
  // because these bytes contain zeros, at which a plain C string would end.
  std::string payload(reinterpret_cast<const char*>(gains), sizeof gains);
  MessagePtr reply = roundTrip(req(E_CMD_PRODUCTION_TEACH_WHITE_BALANCE), E_DIR_REPLY_OK, payload);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);
  EXPECT_EQ(std::stod(attribute(*reply, "GAIN_R")), 1.5);
  EXPECT_EQ(std::stod(attribute(*reply, "GAIN_B")), 0.25);
  // An answer too short to hold them is an error.
  reply = roundTrip(req(E_CMD_PRODUCTION_TEACH_WHITE_BALANCE), E_DIR_REPLY_OK, "short");
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
}

// The save request of the file-output proxy, from the evaluation channel.
MessagePtr saveRequest(const FtpDspToArmData& record) {
  // The route names the command thread alone, with no way back, so the credit has to come as a
  // message the handler addresses itself.
  MessagePtr m = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROCESS_DATA_SAVE_BINARY_SE,
                               {E_THREAD_COMMAND});
  m->setData(serializeRecord(record));
  return m;
}

// Every save request from the evaluation side must be answered with a feedback message, whatever
// becomes of the file. Both rows return code 0, so only the device state tells an empty record
// from an unknown destination.
TEST_F(CommandHandlerTest, ASaveRequestReturnsItsCreditWithTheCode) {
  FtpDspToArmData nothing;
  nothing.destination = FtpDspToArmData::kToSdCard;
  FtpDspToArmData elsewhere;
  elsewhere.destination = 2;
  elsewhere.text = "t";
  struct Case {
    FtpDspToArmData record;
    uint32_t bits;
  };
  const Case kCases[] = {
      {nothing, 0},                      // nothing to save: no bit changes
      {elsewhere, DEVICE_STATE_WARNING},  // no known destination: a warning, code 0
  };
  for (const Case& c : kCases) {
    // Set to zero for each row, or a bit from an earlier one would be taken for this one's.
    g_stDeviceState.store(0);
    send(*evaluation, saveRequest(c.record));
    step();
    MessagePtr feedback = evaluation->receiveMessageNonBlocking();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_BINARY_QUEUED_IN_SE);
    EXPECT_EQ(feedback->m_stThreadMsg.u32MsgParam, 0u);
    EXPECT_EQ(g_stDeviceState.load(), c.bits);
  }
  // A request cut short still returns the credit; to anyone else the command is unknown.
  MessagePtr cut = saveRequest(elsewhere);
  // Six bytes are too few for the record, so it cannot be read back.
  cut->data().resize(6);
  send(*evaluation, std::move(cut));
  step();
  EXPECT_TRUE(evaluation->receiveMessageNonBlocking());
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  MessagePtr fromApi = saveRequest(elsewhere);
  // Adds a way back to the API channel. The sender gets a normal error reply, and the evaluation
  // side must see no credit for it.
  fromApi->sendNextToAndGetReply(E_THREAD_COMMAND);
  MessagePtr reply = exchange(*api, std::move(fromApi), *api);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Unknown Command");
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

// The files land on the handler's card, not on the process's.
TEST_F(CommandHandlerTest, ACardSaveWritesToTheHandlersCard) {
  FtpDspToArmData record;
  record.destination = FtpDspToArmData::kToSdCard;
  record.baseName = "part-";
  record.fileName = "7";
  record.text = "result";
  // The name is put together from the record: "part-" and "7" give part-7, and the text part is
  // saved with the ending .txt.
  const boost::filesystem::path written = roots.roots().card / "output" / "part-7.txt";
  struct Case {
    bool card;
    unsigned code;
    uint32_t bits;
  };
  // The order of the rows matters: a card once inserted stays in, so the row without one has to
  // run first.
  const Case kCases[] = {
      {false, kResultFileSdFailed, DEVICE_STATE_WARNING | DEVICE_STATE_SD_CARD},
      {true, kResultFileSaved, 0},  // the output folder is made on the way
  };
  for (const Case& c : kCases) {
    if (c.card) roots.insertCard();
    g_stDeviceState.store(0);
    send(*evaluation, saveRequest(record));
    step();
    MessagePtr feedback = evaluation->receiveMessageNonBlocking();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->m_stThreadMsg.u32MsgParam, c.code) << c.card;
    EXPECT_EQ(g_stDeviceState.load(), c.bits) << c.card;
    EXPECT_EQ(boost::filesystem::exists(written), c.card);
  }
  // Reads what the second row wrote, since the first one left no file.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(FileSystem::readFile(written, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "result");
}

}  // namespace
