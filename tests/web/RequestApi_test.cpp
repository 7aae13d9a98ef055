// The request API against a command thread played by the test, over the real
// channels and exchange.

#include "web/ProjectList.h"
#include "web/RequestApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"
#include "web/RequestWaits.h"

namespace {

using namespace std::chrono_literals;

// What the command thread saw of a request.
struct Seen {
  EnumMsgCmd cmd = E_CMD_UNKNOWN;
  EnumDirection dir = E_DIR_UNKNOWN;
  EnumMsgFormat format = E_FORMAT_UNKNOWN;
  uint32_t param = 0;
  TavoHeader header;
  // Starts at a failure value, so a request that never came cannot pass for one with a readable
  // header.
  int headerResult = -1;
  std::vector<uint8_t> payload;
  bool came = false;
};

// Turns the request into its reply.
using Answer = std::function<void(Message&)>;

Answer replyWith(EnumDirection dir, std::vector<uint8_t> payload = {}) {
  // Captures by copy, so one Answer can be stored in a table and run several times. It turns the
  // request itself into the reply, which leaves the routing data in the message untouched.
  return [=](Message& m) {
    m.m_stThreadMsg.eDir = dir;
    m.setData(payload);
  };
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A reply-OK header with `attributes`, followed by `tail`.
Answer replyHeader(std::vector<std::pair<std::string, std::string>> attributes, std::string tail = "") {
  TavoHeader h;
  h.setAttribute("DIR", "ReplyOk");
  for (const auto& a : attributes) h.setAttribute(a.first, a.second);
  // The tail follows the header text directly, as image bytes do in a real reply.
  return replyWith(E_DIR_REPLY_OK, bytesOf(h.toString() + tail));
}

// Plays the command thread for the API under test. Each test gets a new exchange with a channel
// bound as E_THREAD_COMMAND. ask runs an API call on the test's thread while a second thread takes
// the request, records it in seen and sends the reply.
class RequestApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_exchange = std::make_shared<Exchange>();
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    // The waits outlive a single test, and one test closes them, which would make the calls of
    // later tests fail.
    requestWaits().reopen();
  }
  void TearDown() override {
    // Undoes the short time-out that a test may have set, also when that test ended early.
    requestWaits().setTimeout(RequestWaits::kDefaultTimeout);
    command.reset();
    g_exchange.reset();
  }

  // Runs `call` while a command thread takes one request and answers it.
  int ask(const std::function<int()>& call, const Answer& answer) {
    // Clears what an earlier request left, so that the checks see only this one.
    seen = Seen();
    // The call blocks until its reply arrives, so the reply has to come from another thread. The
    // time limit on receiving lets that thread end, and the join return, even if no request is
    // sent.
    std::thread responder([&] {
      MessagePtr m = command->receiveMessageFor(5s);
      if (!m) return;
      seen.came = true;
      seen.cmd = m->m_stThreadMsg.eMsgCmd;
      seen.dir = m->m_stThreadMsg.eDir;
      seen.format = m->m_stThreadMsg.eMsgFormat;
      seen.param = m->m_stThreadMsg.u32MsgParam;
      // The payload and header must be taken before answer runs, because it overwrites the data of
      // the same message.
      seen.payload = m->data();
      seen.headerResult = tavoHeaderFromMessage(seen.header, *m);
      if (m->m_stThreadMsg.eDir != E_DIR_REQUEST) return;  // one-way: no answer
      answer(*m);
      command->sendMessage(m);
    });
    const int result = call();
    // After the join the writes to seen are complete, and the test may read it without a lock.
    responder.join();
    return result;
  }

  std::string attribute(const std::string& name) {
    // Preset so that an attribute that is missing can be told from one that is empty.
    std::string value = "(absent)";
    seen.header.getAttribute(name, value);
    return value;
  }

  std::shared_ptr<Channel> command;
  Seen seen;
};

TEST_F(RequestApiTest, EachCallSendsItsCommandAndAttributesAndReducesTheReply) {
  struct Row {
    const char* what;
    std::function<int()> call;
    EnumMsgCmd cmd;
    EnumMsgFormat format;
    const char* attribute;  // besides DIR and CMD; null for none
    const char* value;
  };
  const EnumThreadID web = E_THREAD_WEBSERVER;
  // Acquisition is a switch: 7 travels as "on" and 0 as "off". Both resets ask for a reboot with
  // REBOOT set to 1. The two configuration commands are binary and carry no attributes.
  const Row rows[] = {
      {"load", [&] { return s32system_LoadProject("a.q_p", web); }, E_CMD_PROJECT_LOAD, E_FORMAT_TAVO, "FILE", "a.q_p"},
      {"save", [&] { return s32system_SaveProject("b.q_p", web); }, E_CMD_PROJECT_SAVE, E_FORMAT_TAVO, "FILE", "b.q_p"},
      {"factory", [&] { return s32system_DoFactoryReset(web); }, E_CMD_RESET_DO_FACTORY_RESET, E_FORMAT_TAVO, "REBOOT", "1"},
      {"network", [&] { return s32system_DoNetworkReset(web); }, E_CMD_RESET_DO_NET_RESET, E_FORMAT_TAVO, "REBOOT", "1"},
      {"reboot", [&] { return s32system_Reboot(web); }, E_CMD_REBOOT, E_FORMAT_TAVO, nullptr, nullptr},
      {"acq on", [&] { return s32system_Acquisition(7, web); }, E_CMD_DEVICE_ACQUISITION, E_FORMAT_TAVO, "STATE", "on"},
      {"acq off", [&] { return s32system_Acquisition(0, web); }, E_CMD_DEVICE_ACQUISITION, E_FORMAT_TAVO, "STATE", "off"},
      {"trigger", [&] { return s32system_Trigger(web); }, E_CMD_TRIGGER, E_FORMAT_TAVO, nullptr, nullptr},
      {"teach", [&] { return s32system_GlobalTeachStart(12, web); }, E_CMD_TEACH_PLUS_START, E_FORMAT_TAVO, "IMAGECOUNT", "12"},
      {"cancel", [&] { return s32system_GlobalTeachCancel(web); }, E_CMD_TEACH_PLUS_CANCEL, E_FORMAT_TAVO, nullptr, nullptr},
      {"load cfg", [&] { return s32system_LoadConfiguration(web); }, E_CMD_CONFIGURATION_LOAD, E_FORMAT_BINARY, nullptr, nullptr},
      {"save cfg", [&] { return s32system_SaveConfiguration(web); }, E_CMD_CONFIGURATION_SAVE, E_FORMAT_BINARY, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ask(row.call, replyWith(E_DIR_REPLY_OK)), 0);
    EXPECT_EQ(seen.cmd, row.cmd);
    EXPECT_EQ(seen.dir, E_DIR_REQUEST);
    EXPECT_EQ(seen.format, row.format);
    // Binary requests must pass this too: their header reads without error but is empty.
    ASSERT_EQ(seen.headerResult, 0);
    if (row.format == E_FORMAT_TAVO) {
      EXPECT_EQ(attribute("DIR"), "Request");
      EXPECT_EQ(attribute("CMD"), TavoHeader::commandText(row.cmd));
      if (row.attribute) {
        EXPECT_EQ(attribute(row.attribute), row.value);
      }
    } else {
      EXPECT_FALSE(seen.header.hasAttribute("CMD"));  // an empty header
    }
    // Only an OK reply counts as success. An error reply gives 1, and so does a message that is no
    // reply by its direction.
    EXPECT_EQ(ask(row.call, replyWith(E_DIR_REPLY_ERROR)), 1);
    EXPECT_EQ(ask(row.call, replyWith(E_DIR_SINGLE_ENDED)), 1);
  }
}

TEST_F(RequestApiTest, ProjectNumberTravelsInTheParameterWithoutHeader) {
  EXPECT_EQ(ask([] { return s32system_LoadProject_Number(3, E_THREAD_WEBSERVER); },
                replyWith(E_DIR_REPLY_OK)), 0);
  EXPECT_EQ(seen.cmd, E_CMD_PROJECT_LOAD_DSP);
  EXPECT_EQ(seen.format, E_FORMAT_BINARY);
  // The number is carried by the message parameter alone, which is why the payload checked below
  // is empty.
  EXPECT_EQ(seen.param, 3u);
  EXPECT_TRUE(seen.payload.empty());
}

TEST_F(RequestApiTest, ProjectNameIsCutToTheBufferAndUntouchedOnFailure) {
  struct Row {
    Answer answer;
    unsigned len;
    int result;
    const char* buffer;
  };
  // A reply without NAME is a success with an empty name. An OK reply whose header cannot be read
  // fails like an error reply, and the buffer must then still hold its nine x.
  const Row rows[] = {
      {replyHeader({{"NAME", "abcdef"}}), 80, 0, "abcdef"},
      {replyHeader({{"NAME", "abcdef"}}), 3, 0, "abc"},
      {replyHeader({}), 80, 0, ""},
      {replyWith(E_DIR_REPLY_OK, bytesOf("no header")), 80, 1, "xxxxxxxxx"},
      {replyWith(E_DIR_REPLY_ERROR), 80, 1, "xxxxxxxxx"},
  };
  for (const Row& row : rows) {
    // The largest len in the table is 80, and the terminator needs one byte more.
    char buffer[81];
    std::memset(buffer, 'x', sizeof buffer);
    // Ends the fill after nine characters, so an untouched buffer reads as "xxxxxxxxx".
    buffer[9] = 0;
    EXPECT_EQ(ask([&] { return s32system_GetActualProjectName(buffer, row.len, E_THREAD_WEBSERVER); },
                  row.answer), row.result);
    EXPECT_STREQ(buffer, row.buffer);
    if (row.len == 3) {
      // With len 3 the call writes a, b, c and the terminator to indexes 0 to 3, so index 4 must
      // keep its fill.
      EXPECT_EQ(buffer[4], 'x');  // len + 1 bytes written, no more
    }
  }
  EXPECT_EQ(seen.cmd, E_CMD_PROJECT_GET_NAME);
}

TEST_F(RequestApiTest, SensorTypeFollowsTheReplysTypeAttribute) {
  auto type = [] { return s32system_GetSensorTypeInfo(E_THREAD_WEBSERVER); };
  // C-Mount gives 3, and S-Mount or a missing TYPE gives 2. The value 1 is the failure result, for
  // an error reply as well as for an unreadable header.
  EXPECT_EQ(ask(type, replyHeader({{"TYPE", "C-Mount"}})), 3);
  EXPECT_EQ(seen.cmd, E_CMD_OPTIC_TYPE);
  EXPECT_EQ(seen.format, E_FORMAT_BINARY);
  EXPECT_TRUE(seen.payload.empty());
  EXPECT_EQ(ask(type, replyHeader({{"TYPE", "S-Mount"}})), 2);
  EXPECT_EQ(ask(type, replyHeader({})), 2);
  EXPECT_EQ(ask(type, replyWith(E_DIR_REPLY_OK, bytesOf("garbage"))), 1);
  EXPECT_EQ(ask(type, replyWith(E_DIR_REPLY_ERROR)), 1);
}

TEST_F(RequestApiTest, UserImagesTravelBehindTheHeader) {
  // Holds a zero byte and the characters of a tag end, so the image survives only if it is treated
  // as raw bytes and not as text or as part of the header.
  const std::vector<uint8_t> image = {0, 1, 2, 0xFF, '<', '/', '>'};
  EXPECT_EQ(ask([&] { return s32system_SaveUserImage(image, "logo.png", E_THREAD_WEBSERVER); },
                replyWith(E_DIR_REPLY_OK)), 0);
  EXPECT_EQ(seen.cmd, E_CMD_VISUALIZATION_SAVE_USER_IMAGE);
  EXPECT_EQ(attribute("NEW_IMAGE_NAME"), "logo.png");
  // The header's own size is the offset at which the image starts, with nothing in between.
  ASSERT_EQ(seen.payload.size(), seen.header.size() + image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), seen.payload.begin() + seen.header.size()));
  EXPECT_EQ(ask([&] { return s32system_SaveUserImage(image, "x", E_THREAD_WEBSERVER); },
                replyWith(E_DIR_REPLY_ERROR)), 1);

  struct Row {
    Answer answer;
    int result;
    std::vector<uint8_t> bytes;
  };
  // Content that a failed call must leave as it is, and a successful one must replace, even by an
  // empty image.
  const std::vector<uint8_t> before = {9, 9};
  // The tail is built with an explicit length because it starts with a zero byte. The last row
  // carries a header and data, yet the error direction alone makes the call fail.
  const Row rows[] = {
      {replyHeader({}, std::string("\x00\x01<", 3)), 0, {0, 1, '<'}},
      {replyHeader({}), 0, {}},                // only the header: an empty image
      {replyWith(E_DIR_REPLY_OK), 1, before},  // an empty payload
      {replyWith(E_DIR_REPLY_ERROR, bytesOf("<x/>ab")), 1, before},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> bytes = before;
    EXPECT_EQ(ask([&] { return s32system_GetUserImage(bytes, "ok.png", E_THREAD_WEBSERVER); }, row.answer),
              row.result);
    EXPECT_EQ(bytes, row.bytes);
    EXPECT_EQ(attribute("IMAGE_NAME"), "ok.png");
  }
}

TEST_F(RequestApiTest, DeleteImageIsOneWayAndDoesNotWait) {
  // Returns although nobody has taken the notice yet.
  system_DeleteImage("old.png");
  // Received on the thread that made the call, which could not get here if the call waited for an
  // answer.
  MessagePtr m = command->receiveMessageFor(5s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_VISUALIZATION_DELETE_USER_IMAGE);
  TavoHeader header;
  ASSERT_EQ(tavoHeaderFromMessage(header, *m), 0);
  std::string dir, name;
  header.getAttribute("DIR", dir);
  header.getAttribute("IMAGE_NAME", name);
  // The header says Request although the message itself is marked single-ended.
  EXPECT_EQ(dir, "Request");
  EXPECT_EQ(name, "old.png");
}

TEST_F(RequestApiTest, CameraImageIsOnlyAnOkReply) {
  // Filled beforehand to show that an error reply does not put its text in place of the image.
  MessagePtr image = Message::make(E_DIR_UNKNOWN, E_FORMAT_BINARY, E_CMD_UNKNOWN);
  image->setData("old");
  auto call = [&] { return s32system_GetCameraImage(image, E_THREAD_WEBSERVER); };
  EXPECT_EQ(ask(call, replyWith(E_DIR_REPLY_ERROR, bytesOf("<TAVO ERROR=\"x\"/>"))), 1);
  EXPECT_EQ(image->getDataString(), "old");
  EXPECT_EQ(ask(call, replyWith(E_DIR_REPLY_OK, {0xFF, 0xD8, 0xFF, 0xD9})), 0);
  EXPECT_EQ(seen.cmd, E_CMD_PROJECT_GET_CAM_IMAGE);
  EXPECT_EQ(attribute("CONTENT_TYPE"), "jpg");
  EXPECT_EQ(image->data(), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));

  // While a recording is pending nothing is asked.
  getTPRecord()->captureState.store(cTeachPlusRecord::kCaptureRequested);
  // Called without ask, as no thread is there to answer. The result is the failure value, and the
  // empty channel below shows that no request went out.
  EXPECT_EQ(call(), 1);
  // The record is reached through a global accessor, so the state is put back for the tests that
  // follow.
  getTPRecord()->captureState.store(0);
  EXPECT_FALSE(command->receiveMessageNonBlocking());
}

TEST_F(RequestApiTest, TeachStateComesFromTheRecorderWithoutMessage) {
  cTeachPlusRecord record;
  struct Row {
    int counter;
    uint32_t pending;
    uint32_t capture;
  };
  // A counter of 4 gives four pending images and capture state 1, and 0 clears both. The negative
  // counter must become 0 pending, since the count is unsigned and would otherwise wrap to a huge
  // value.
  for (const Row& row : {Row{4, 4, 1}, Row{0, 0, 0}, Row{-1, 0, 0}}) {
    vSetDownloadCounter([&] { return row.counter; });
    EXPECT_EQ(s32system_GlobalTeachGetState(record, E_THREAD_WEBSERVER), 0);
    EXPECT_EQ(record.pendingCount.load(), row.pending);
    EXPECT_EQ(record.captureState.load(), row.capture);
  }
  // The callback refers to a row of the finished loop, so it must not stay installed.
  vSetDownloadCounter(nullptr);
  EXPECT_FALSE(command->receiveMessageNonBlocking());
}

TEST_F(RequestApiTest, SetInputSetsOneOfSixBytesAndNeedsItsChannel) {
  EXPECT_EQ(s32system_SetInput(0), 1);  // no display channel
  std::shared_ptr<Channel> display = createBoostChannel(g_exchange, E_THREAD_DISPLAY);
  std::shared_ptr<Channel> evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
  // Sending goes through this global channel, whose absence made the first call fail. The exchange
  // then delivers the message to the channel bound as E_THREAD_DSP_CORE.
  std::atomic_store(&displayChannel, display);
  struct Row {
    unsigned input;
    std::vector<uint8_t> bytes;
  };
  // The input is the index of the byte that is set. An input of 6 lies past the last byte, sets
  // none, and still sends six zeros with result 0.
  for (const Row& row : {Row{0, {1, 0, 0, 0, 0, 0}}, Row{5, {0, 0, 0, 0, 0, 1}}, Row{6, {0, 0, 0, 0, 0, 0}}}) {
    EXPECT_EQ(s32system_SetInput(row.input), 0);
    MessagePtr m = evaluation->receiveMessageFor(5s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
    EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_PROCESS_DATA_FROM_DISPLAY_SE);
    EXPECT_EQ(m->data(), row.bytes);
  }
  // Takes the channel out of the global again. It would otherwise outlive this test and its
  // exchange.
  std::atomic_store(&displayChannel, std::shared_ptr<Channel>());
}

TEST_F(RequestApiTest, ARefusedSendFailsAtOnce) {
  // The channel still exists here but is closed. Below it is destroyed as well, and both cases
  // must give the failure result.
  command->close();
  EXPECT_EQ(s32system_Trigger(E_THREAD_WEBSERVER), 1);
  command.reset();  // unbound: no command thread at all
  EXPECT_EQ(s32system_Trigger(E_THREAD_WEBSERVER), 1);
}

TEST_F(RequestApiTest, AnUnansweredCallEndsAtItsTimeOutAndIgnoresALateReply) {
  // Keeps the test short, as nobody answers the first call.
  requestWaits().setTimeout(50ms);
  EXPECT_EQ(s32system_Trigger(E_THREAD_WEBSERVER), 1);
  // The request reached the command thread; its reply comes too late and is
  // dropped, not taken by the next call on a channel of the same id.
  MessagePtr late = command->receiveMessageFor(5s);
  ASSERT_TRUE(late);
  // The second call is answered, so it gets the full time again and cannot fail merely by running
  // out of it.
  requestWaits().setTimeout(RequestWaits::kDefaultTimeout);
  EXPECT_EQ(ask([] { return s32system_Reboot(E_THREAD_WEBSERVER); },
                [&](Message& m) {
                  // The true reply is an error, which ask sends only after this function returns.
                  // If the call took the stale OK reply sent below, it would return 0 instead of
                  // the expected 1.
                  m.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
                  // The late OK reply, routed as if its channel's id had come round
                  // again to this call, arrives first.
                  ThreadMsg& t = late->m_stThreadMsg;
                  t.eDir = E_DIR_REPLY_OK;
                  // Copies the destinations and the position in them from the current request, so
                  // that the stale message reaches the channel now waiting.
                  std::copy(std::begin(m.m_stThreadMsg.eDestinations),
                            std::end(m.m_stThreadMsg.eDestinations), std::begin(t.eDestinations));
                  t.destIndex = m.m_stThreadMsg.destIndex;
                  t.destSize = m.m_stThreadMsg.destSize;
                  MessagePtr stale = std::move(late);
                  command->sendMessage(stale);
                }),
            1);
}

TEST_F(RequestApiTest, ClosingEndsAWaitingCallAndRefusesNewOnes) {
  std::thread closer([] {
    // Gives the call below time to send its request and start waiting before the waits are closed.
    std::this_thread::sleep_for(50ms);
    requestWaits().close();
  });
  EXPECT_EQ(s32system_Trigger(E_THREAD_WEBSERVER), 1);  // never answered
  closer.join();
  // The first request did go out, so it was the wait that ended. Taking it also empties the
  // channel for the last check.
  EXPECT_TRUE(command->receiveMessageNonBlocking());
  EXPECT_EQ(s32system_Trigger(E_THREAD_WEBSERVER), 1);
  EXPECT_FALSE(command->receiveMessageNonBlocking());  // nothing was sent
}

TEST_F(RequestApiTest, ProjectListAppendsTheProjectFilesSorted) {
  const PrivateRoots roots;
  roots.insertCard();
  const boost::filesystem::path folder = roots.files().projectsPath();
  // An empty subfolder, which must not show up as a project itself.
  boost::filesystem::create_directories(folder / "sub");
  for (const char* name : {"b.q_p", "a.q_p", "note.txt"}) {
    std::ofstream((folder / name).string()) << "x";
  }
  std::vector<std::string> names = {"kept"};
  createProjectList(roots.files(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.q_p", "b.q_p"}));
  // The list already holds three names, so the count below shows that the second call neither adds
  // nor removes any.
  boost::filesystem::remove_all(folder);
  createProjectList(roots.files(), names);  // a missing folder adds nothing
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
