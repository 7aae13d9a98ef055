// The FTP part of a command runs on the FTP worker: the command thread serves
// other requests meanwhile, a second client's transfer is turned away as busy,
// the evaluation side's uploads wait their turn, and each message comes back to
// be completed where it started.

#include <atomic>
#include <chrono>
#include <future>

#include "tests/commands/CommandHandlerFixture.h"

namespace {

constexpr std::chrono::seconds kWait{5};

class FtpWorkerTest : public CommandHandlerTest {
 protected:
  void SetUp() override {
    CommandHandlerTest::SetUp();
    uart = createBoostChannel(g_exchange, E_THREAD_UART);
    // Project_Load stands for every FTP command: its transfer waits for the
    // test, its finish answers OK with the transfer's code as VALUE.
    handler->vSetGroupHandler(0x2000, [this](MessagePtr& m) {
      return handler->eStartFtp(
          m,
          [this](myftp&) {
            ++started;
            release.wait();
            return E_TCP_FILE_NAME;
          },
          [this](MessagePtr& back, eTCP_RESULT code) {
            if (back->source() == E_THREAD_DSP_CORE) {
              ++uploadsDone;  // as a result file: answered by a notice of its own
              back->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
              return E_TCP_OK;
            }
            handler->setStandardReplyHeader(back);
            handler->header.setAttribute("VALUE", static_cast<unsigned>(code));
            handler->storeTavoHeader(back, true);
            return E_TCP_OK;
          });
    });
  }
  void TearDown() override {
    if (!released) open();
    uart.reset();
    CommandHandlerTest::TearDown();
  }

  void open() {
    released = true;
    gate.set_value();
  }
  // The command thread's turn once the worker handed a message back.
  void stepWhenBack() {
    MessagePtr m = command->receiveMessageFor(kWait);
    ASSERT_TRUE(m) << "nothing came back from the worker";
    handler->eCommandHandlerTAVO(m);
  }
  void waitStarted(int count) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (started.load() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(started.load(), count);
  }

  std::promise<void> gate;
  std::shared_future<void> release{gate.get_future().share()};
  bool released = false;
  std::atomic<int> started{0};
  int uploadsDone = 0;
  std::shared_ptr<Channel> uart;  // a second client that may ask for FTP
};

MessagePtr loadRequest() { return textRequest(req(E_CMD_PROJECT_LOAD, " FILE=\"a.q_p\" SOURCE=\"FTP\"")); }

TEST_F(FtpWorkerTest, OtherRequestsAreServedWhileATransferRuns) {
  send(*tcp, loadRequest());
  step();
  waitStarted(1);
  EXPECT_FALSE(tcp->receiveMessageNonBlocking());  // its client waits
  EXPECT_TRUE(busy());

  const struct {
    Channel* from;
    EnumMsgCmd cmd;
    const char* error;
  } kMeanwhile[] = {
      {udp.get(), E_CMD_STATE_GET, ""},
      {readOnly.get(), E_CMD_STATE_GET, ""},
      // Another client's transfer is not queued behind it.
      {uart.get(), E_CMD_PROJECT_LOAD, "Tavo Device Busy"},
      {tcp.get(), E_CMD_PROJECT_SAVE, "Tavo Device Busy"},
  };
  for (const auto& row : kMeanwhile) {
    MessagePtr reply = exchange(*row.from, textRequest(req(row.cmd, " FILE=\"b.q_p\"")), *row.from);
    ASSERT_TRUE(reply) << text(row.cmd);
    EXPECT_EQ(parse(*reply).error, row.error) << text(row.cmd);
  }
  EXPECT_EQ(started.load(), 1);

  open();
  stepWhenBack();
  MessagePtr reply = tcp->receiveMessageFor(kWait);
  ASSERT_TRUE(reply);
  const Reply r = parse(*reply);
  EXPECT_EQ(r.dir, E_DIR_REPLY_OK);
  EXPECT_EQ(r.value, std::to_string(E_TCP_FILE_NAME));  // the transfer's own code
  EXPECT_EQ(routeOf(*reply).back(), E_THREAD_TCP);
  EXPECT_FALSE(busy());

  // Free again: the next transfer runs.
  send(*tcp, loadRequest());
  step();
  waitStarted(2);
  stepWhenBack();
  ASSERT_TRUE(tcp->receiveMessageFor(kWait));
}

TEST_F(FtpWorkerTest, TheEvaluationSidesUploadsWaitTheirTurn) {
  send(*tcp, loadRequest());
  step();
  waitStarted(1);
  // As the file-output proxy sends its result files.
  for (int i = 0; i < 2; ++i) {
    MessagePtr upload = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_PROJECT_LOAD,
                                      {E_THREAD_COMMAND});
    evaluation->sendMessage(upload);
    step();
  }
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());  // none turned away
  open();
  for (int i = 0; i < 3; ++i) stepWhenBack();
  EXPECT_EQ(started.load(), 3);
  EXPECT_EQ(uploadsDone, 2);
  ASSERT_TRUE(tcp->receiveMessageNonBlocking());
}

}  // namespace
