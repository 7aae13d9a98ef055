// The command handler driven message by message through real channels, with the
// test in the roles of the endpoints and of the evaluation side.

#include "commands/CommandHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "MessageQueue/Channels/BoostQueue.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "environment/EnvLockGuard.h"
#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/commands/CommandHandlerFixture.h"
#include "visualization/VisualizationARMImpl.h"

namespace {

using CommandHandlerStartupTest = CommandHandlerFixture;

// The error reply keeps the client's own command text, so the expected bytes still carry
// CMD="No_Such". The direction has to agree in two places, the header text and the eDir field of
// the message.
TEST_F(CommandHandlerTest, AnUnknownCommandTextIsAnsweredAndNotChecked) {
  MessagePtr reply = exchange(*tcp, textRequest("<TAVO DIR=\"Request\" CMD=\"No_Such\"/>"), *tcp);
  ASSERT_TRUE(reply);
  Reply r = parse(*reply);
  EXPECT_EQ(r.dir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(reply->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_EQ(r.error, "Tavo Unknown Command");
  EXPECT_EQ(reply->getDataString(),
            "<TAVO DIR=\"ReplyError\" CMD=\"No_Such\" Error=\"Tavo Unknown Command\"/>");
  EXPECT_FALSE(busy());
}

// The message is put together by hand, so it brings no parsed header and the handler itself has to
// read the broken text. Its route is still set here, which is what lets the error find the way
// back to tcp.
TEST_F(CommandHandlerTest, AnUnparsableHeaderIsAGeneralError) {
  MessagePtr m(new Message());
  m->m_stThreadMsg.eDir = E_DIR_REQUEST;
  m->m_stThreadMsg.eMsgFormat = E_FORMAT_TAVO;
  m->setData("<NOT A HEADER");
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  MessagePtr reply = exchange(*tcp, std::move(m), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo General Error");
}

TEST_F(CommandHandlerTest, GroupsWithoutHandlerAreUnknown) {
  // From the request API, which is not checked against the interface tables.
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  // Bare group numbers of the kind given to vSetGroupHandler stand beside single numbers such as
  // 0x500A, and both must end in the same text. 0x1000 belongs here because this test registers no
  // handler for it, unlike the next one.
  for (uint32_t cmd : {0x6000u, 0xB000u, 0x1000u, 0x500Au, 0x300Au, 0x8007u, 0x9007u}) {
    MessagePtr reply = exchange(*api, binaryRequest(static_cast<EnumMsgCmd>(cmd)), *api);
    ASSERT_TRUE(reply) << std::hex << cmd;
    EXPECT_EQ(parse(*reply).error, "Tavo Unknown Command") << std::hex << cmd;
  }
}

// Runs a table of command and channel pairs through one handler. The same command appears on
// several channels, since the outcome depends on where it came from: E_CMD_PROJECT_SET_NODE is
// refused on readOnly and runs on tcp.
TEST_F(CommandHandlerTest, InterfaceAndAccessChecks) {
  forwardProjectCommands();
  // This group is answered directly on the command thread, so its reply is there after the first
  // exchange. The project commands are forwarded instead and need an answer from the evaluation
  // side first.
  handler->vSetGroupHandler(0x1000, [this](MessagePtr& m) {
    handler->setStandardReplyHeader(m);
    handler->storeTavoHeader(m, true);
    return E_TCP_OK;
  });
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  const char* kReadOnly = "Tavo Error: only read-only commands may be run";
  const char* kInterface = "Tavo Command not supported for that interface";
  // The api rows show the limit of its exemption: E_CMD_PROJECT_GET_NAME_LIST passes there and is
  // refused on tcp, yet E_CMD_PROJECT_INIT_DSP_SE is refused on api too.
  struct Case {
    Channel* from;
    EnumMsgCmd cmd;
    const char* error;  // empty: the handler ran
  } cases[] = {
      {readOnly.get(), E_CMD_PROJECT_SET_NODE, kReadOnly},
      {tcp.get(), E_CMD_PROJECT_SET_NODE, ""},
      {readOnly.get(), E_CMD_STATE_GET, ""},
      {readOnly.get(), E_CMD_RUNENGINE_STOP, kInterface},
      {udp.get(), E_CMD_REPORT_START, kInterface},
      {udp.get(), E_CMD_STATE_GET, ""},
      {tcp.get(), E_CMD_PROJECT_INIT_DSP_SE, kInterface},
      {readOnly.get(), E_CMD_PROJECT_INIT_DSP_SE, kInterface},
      {api.get(), E_CMD_PROJECT_INIT_DSP_SE, kInterface},
      {tcp.get(), E_CMD_PROJECT_CHANGED, kInterface},
      {api.get(), E_CMD_PROJECT_GET_NAME_LIST, ""},  // the request API is not checked
      {tcp.get(), E_CMD_PROJECT_GET_NAME_LIST, kInterface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.cmd));
    MessagePtr reply = exchange(*c.from, textRequest(req(c.cmd)), *c.from);
    // A refusal must be complete after one exchange. Had the command been forwarded by mistake,
    // there would be no reply yet and the next check would stop the test.
    if (*c.error) {
      ASSERT_TRUE(reply);
      EXPECT_EQ(parse(*reply).error, c.error);
      continue;
    }
    if (!reply) {  // forwarded: the evaluation side answers
      answer(E_DIR_REPLY_OK, E_TCP_OK, "ok");
      step();
      reply = c.from->receiveMessageNonBlocking();
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(parse(*reply).error, "");
    EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);
  }
  // Refused, locally answered and forwarded requests have all run through the same handler by now,
  // and none may leave the busy mark behind.
  EXPECT_FALSE(busy());
}

// Follows one request through both passes over the command thread: the first step sends it on to
// the evaluation side, the second turns the answer into a reply for the client.
TEST_F(CommandHandlerTest, AForwardedRequestComesBackAndIsCompleted) {
  forwardProjectCommands();
  send(*tcp, (textRequest(req(E_CMD_PROJECT_GET_NODE, " PATH=\"A.B\""))));
  step();
  MessagePtr atEvaluation = evaluation->receiveMessageNonBlocking();
  ASSERT_TRUE(atEvaluation);
  // The client's own route is TCP, COMMAND, TCP. Forwarding puts DSP_CORE and a second COMMAND
  // stop in the middle, so the answer passes the command thread again before it reaches the
  // client.
  EXPECT_EQ(routeOf(*atEvaluation),
            (std::vector<EnumThreadID>{E_THREAD_TCP, E_THREAD_COMMAND, E_THREAD_DSP_CORE,
                                       E_THREAD_COMMAND, E_THREAD_TCP}));
  // The request came in as header text but travels on in binary form, with the command in eMsgCmd.
  EXPECT_EQ(atEvaluation->m_stThreadMsg.eMsgFormat, E_FORMAT_BINARY);
  EXPECT_EQ(atEvaluation->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_GET_NODE);
  EXPECT_FALSE(tcp->receiveMessageNonBlocking());

  atEvaluation->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  // The evaluation side answers with the bare value. The second pass moves it into the reply
  // header, which is why r.value is 42 and no bytes follow the header.
  atEvaluation->setData("42");
  evaluation->sendMessage(atEvaluation);
  step();
  MessagePtr reply = tcp->receiveMessageNonBlocking();
  ASSERT_TRUE(reply);
  Reply r = parse(*reply);
  EXPECT_EQ(r.dir, E_DIR_REPLY_OK);
  EXPECT_EQ(r.value, "42");
  EXPECT_EQ(r.payloadSize, r.headerSize);
}

// The result code picks the text when the evaluation side reports an error. An error direction
// with the code E_TCP_OK has no more exact cause to show and becomes the general execution error.
TEST_F(CommandHandlerTest, AnEvaluationErrorShowsTheAgentsCode) {
  forwardProjectCommands();
  struct Case {
    eTCP_RESULT code;
    const char* error;
  } cases[] = {
      {E_TCP_IDATA_EXECUTION, "Tavo IData Error: Execution"},
      {E_TCP_OK, "Tavo Execution Error"},
      {E_TCP_IDATA_INVALID_PATH, "Tavo IData Error: Invalid Path"},
  };
  for (const Case& c : cases) {
    send(*tcp, (textRequest(req(E_CMD_PROJECT_GET_NODE))));
    step();
    // The answer carries bytes along with its error, to show that they are dropped: the reply must
    // be as long as its header, and the separate header buffer must be empty.
    answer(E_DIR_REPLY_ERROR, c.code, "payload the client must not see");
    step();
    MessagePtr reply = tcp->receiveMessageNonBlocking();
    ASSERT_TRUE(reply);
    Reply r = parse(*reply);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.payloadSize, r.headerSize);
    EXPECT_TRUE(reply->m_oHeaderData.empty());
  }
}

TEST_F(CommandHandlerTest, BusyWhileABusyCommandRunsAndClearAfterEveryReply) {
  forwardProjectCommands();
  // The rest of the test means something only if this command is one that sets the busy mark, so
  // that is checked first.
  ASSERT_TRUE(TavoHeader::causeBusy(E_CMD_PROJECT_CLEAR));
  for (EnumDirection answerDir : {E_DIR_REPLY_OK, E_DIR_REPLY_ERROR}) {
    send(*tcp, (textRequest(req(E_CMD_PROJECT_CLEAR))));
    step();
    // The mark has to stay on between the two steps, while the request is with the evaluation
    // side, and go off once the answer has been handled, be it a success or an error.
    EXPECT_TRUE(busy());
    answer(answerDir, E_TCP_OK, "");
    step();
    EXPECT_TRUE(tcp->receiveMessageNonBlocking());
    EXPECT_FALSE(busy());
  }
  // Refused on the read-only port: marked and cleared by its error reply.
  MessagePtr reply = exchange(*readOnly, textRequest(req(E_CMD_PROJECT_CLEAR)), *readOnly);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(busy());
  // Consumed on the command thread.
  handler->vSetGroupHandler(0x2000, [](MessagePtr& m) {
    // Turning the request into a single-ended message ends it here without a reply. The busy mark
    // therefore cannot depend on a reply being sent in order to be cleared.
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    return E_TCP_OK;
  });
  EXPECT_FALSE(exchange(*tcp, textRequest(req(E_CMD_PROJECT_CLEAR)), *tcp));
  EXPECT_FALSE(busy());
}

TEST_F(CommandHandlerTest, AThrowingHandlerAnswersAndTheNextRequestIsServed) {
  bool fail = true;
  handler->vSetGroupHandler(0x2000, [this, &fail](MessagePtr& m) -> eTCP_RESULT {
    // The handler lengthens the route before it throws. If that hop stayed, the error reply would
    // go to the evaluation side and not to tcp, so the route has to be put back before the error
    // is answered.
    m->sendNextToAndGetReply(E_THREAD_DSP_CORE);  // undone by the failure
    if (fail) throw std::runtime_error("corrupt project");
    m->m_stThreadMsg.eDir = E_DIR_REQUEST;
    return E_TCP_OK;
  });
  {
    CapturedLog log;
    MessagePtr reply = exchange(*tcp, textRequest(req(E_CMD_PROJECT_LOAD)), *tcp);
    ASSERT_TRUE(reply);
    EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
    EXPECT_TRUE(log.contains("Error: command (E_CMD_PROJECT_LOAD) failed: corrupt project"));
  }
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking()) << "the run engine was not held";
  EXPECT_FALSE(busy());

  // An int is thrown because it is no std::exception and has no text to log. It must still be
  // caught and answered, with "unknown exception" in the log in place of a message.
  handler->vSetGroupHandler(0x2000, [](MessagePtr&) -> eTCP_RESULT { throw 7; });
  {
    CapturedLog log;
    MessagePtr reply = exchange(*tcp, textRequest(req(E_CMD_PROJECT_GET_NAME)), *tcp);
    ASSERT_TRUE(reply);
    EXPECT_EQ(parse(*reply).error, "Tavo Execution Error");
    EXPECT_TRUE(log.contains("failed: unknown exception"));
  }
  // Replaces the throwing handler and sends a normal request through both passes, to show that the
  // two failures left nothing behind that blocks the next one.
  forwardProjectCommands();
  send(*tcp, textRequest(req(E_CMD_PROJECT_GET_NAME)));
  step();
  answer(E_DIR_REPLY_OK, E_TCP_OK, "name");
  step();
  MessagePtr reply = tcp->receiveMessageNonBlocking();
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).value, "name");
}

// Calls the reply helpers directly, without channels, on one message that changes from step to
// step. The order matters: each check builds on the header and payload left by the call before.
TEST_F(CommandHandlerTest, ReplyBuilders) {
  MessagePtr m = binaryRequest(E_CMD_PROJECT_GET);
  m->setData("DATA");
  TavoHeader h;
  CommandHandler::setStandardReplyHeader(h, m);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_OK);
  h.setAttribute("DATALEN", 4u);
  // This variant leaves the payload untouched and puts the header into m_oHeaderData, a buffer of
  // its own.
  CommandHandler::storeTavoHeaderOptimized(h, m);
  EXPECT_EQ(m->getDataString(), "DATA");
  TavoHeader stored;
  ASSERT_EQ(stored.fromVector(m->m_oHeaderData), 0);
  EXPECT_EQ(stored.getCommand(), E_CMD_PROJECT_GET);
  EXPECT_EQ(stored.getDirection(), E_DIR_REPLY_OK);

  // Here header and payload share one buffer: the header is parsed from the front, and the four
  // bytes of DATA start at the offset stored.size().
  CommandHandler::storeTavoHeader(h, m, false);
  ASSERT_EQ(stored.fromVector(m->data()), 0);
  EXPECT_EQ(m->getDataString().substr(stored.size()), "DATA");

  // The error reply is the header alone, also without a separate header buffer.
  EXPECT_EQ(CommandHandler::eTcpErrorHandlerTavo(h, m, E_TCP_DEVICE_BUSY), 0);
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_REPLY_ERROR);
  EXPECT_TRUE(m->m_oHeaderData.empty());
  Reply r = parse(*m);
  EXPECT_EQ(r.error, "Tavo Device Busy");
  EXPECT_EQ(r.payloadSize, r.headerSize);
  MessagePtr none;
  // A null message is reported with 1 instead of being dereferenced, while the call above returned
  // 0 for a reply it had built.
  EXPECT_EQ(CommandHandler::eTcpErrorHandlerTavo(h, none, E_TCP_GENERAL), 1);
  EXPECT_EQ(handler->eCommandHandlerTAVO(none), 1);
}

// Maps numeric codes to the texts a client sees. 0x4001 and 0x5009 have no text of their own and
// share the fallback, which does not tell the two apart.
TEST_F(CommandHandlerTest, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0x4002, "Tavo Error on File Name"},
      {0x5005, "Tavo Device Busy"},
      {0x500E, "Tavo Error: only read-only commands may be run"},
      {0x6000, "Configuration Warning: Possible misconfiguration"},
      {0x4001, "Tavo General Error - Unknown error"},
      {0x5009, "Tavo General Error - Unknown error"},
  };
  for (const Case& c : cases) {
    MessagePtr m = binaryRequest(E_CMD_STATE_GET);
    TavoHeader h;
    CommandHandler::eTcpErrorHandlerTavo(h, m, static_cast<eTCP_RESULT>(c.code));
    EXPECT_EQ(parse(*m).error, c.text) << std::hex << c.code;
  }
}

TEST_F(CommandHandlerTest, NoRunEngineStopWithoutEvaluationSide) {
  // Takes the evaluation side's channel away before the stop is asked for. The call runs on the
  // test's own thread and nobody advances the clock, so it has to give up by itself and not wait
  // for the bound.
  evaluation.reset();
  CapturedLog log;
  EXPECT_FALSE(handler->bStopRunEngine());
  EXPECT_FALSE(handler->bRunEngineStopped());
}

// An evaluation side that never answers holds the load for the stop's bound of the
// handler's clock, not longer; a late answer is left for the next stop to skip.
TEST_F(CommandHandlerTest, AnUnansweredRunEngineStopEndsAtItsBound) {
  CapturedLog log;
  // The flag is atomic because the test reads it while the other thread is still running. The
  // plain bool stopped is read only after join, and it starts as true so that false must come from
  // the call.
  std::atomic<bool> done{false};
  bool stopped = true;
  std::thread load([&] {
    stopped = handler->bStopRunEngine();
    done.store(true);
  });
  // Waits until the stop request has arrived, so the clock is not moved before the other thread
  // has sent it. The request is then deliberately left unanswered.
  MessagePtr stop = evaluation->receiveMessageBlocking();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->m_stThreadMsg.eMsgCmd, E_CMD_RUNENGINE_STOP);
  // Stops one millisecond short of the bound, where the call must still be waiting. The next
  // advance reaches the bound exactly and must end it.
  clock.advance(CommandHandler::kRunEngineStopWait - std::chrono::milliseconds(1));
  EXPECT_FALSE(done.load());
  clock.advance(std::chrono::milliseconds(1));
  load.join();
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(handler->bRunEngineStopped());
  EXPECT_TRUE(log.contains("the run engine did not stop in time"));
}

// Attributes are kept under a number and handed over in the order they were given. Taking them
// removes the entry, so a second take of 7 gives the same empty queue as 8, which was never
// stored.
TEST_F(CommandHandlerTest, PendingAttributesAreTakenOnce) {
  handler->keepPendingAttributes(7, {"file.q_p", "SD"});
  std::queue<std::string> values = handler->takePendingAttributes(7);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.front(), "file.q_p");
  EXPECT_TRUE(handler->takePendingAttributes(7).empty());
  EXPECT_TRUE(handler->takePendingAttributes(8).empty());
}

TEST_F(CommandHandlerStartupTest, TheStartupRequestGoesToTheEvaluationSide) {
  // The run engine counts as stopped from the start and is released once the startup request has
  // been passed on, before the evaluation side has answered it.
  EXPECT_TRUE(handler->bRunEngineStopped());
  handler->vSetGroupHandler(0x2000, [](MessagePtr& m) {
    // The handler sees this message twice. As a request it is let through to the evaluation side;
    // when it returns as an answer it is made single-ended, because no client is waiting for it.
    if (m->m_stThreadMsg.eDir == E_DIR_REQUEST) {
      EXPECT_EQ(m->source(), E_THREAD_COMMAND);
      return E_TCP_OK;  // its route goes on to the evaluation side
    }
    m->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
    return E_TCP_OK;
  });
  // Nothing was sent by the test, so what this step handles is the request the handler put into
  // its own queue.
  step();
  MessagePtr startup = evaluation->receiveMessageNonBlocking();
  ASSERT_TRUE(startup);
  EXPECT_EQ(startup->m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_EQ(startup->m_stThreadMsg.eMsgFormat, E_FORMAT_BINARY);
  // COMMAND stands twice at the front because the command thread sends the request to itself. The
  // last stop is COMMAND again, so the answer ends there.
  EXPECT_EQ(routeOf(*startup), (std::vector<EnumThreadID>{E_THREAD_COMMAND, E_THREAD_COMMAND,
                                                          E_THREAD_DSP_CORE, E_THREAD_COMMAND}));
  EXPECT_FALSE(handler->bRunEngineStopped());
  startup->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  evaluation->sendMessage(startup);
  step();
  EXPECT_FALSE(command->receiveMessageNonBlocking());
  EXPECT_FALSE(busy());
}

TEST_F(CommandHandlerStartupTest, AFailingStartupLoadStillReleasesTheRunEngine) {
  handler->vSetGroupHandler(0x2000, [](MessagePtr&) -> eTCP_RESULT {
    throw std::runtime_error("start project unreadable");
  });
  {
    CapturedLog log;
    step();
    EXPECT_TRUE(log.contains("Error: command (E_CMD_PROJECT_INIT_DSP_SE) failed: start project unreadable"));
  }
  // Instead of the failed request, an empty project reaches the evaluation side.
  MessagePtr release = evaluation->receiveMessageNonBlocking();
  ASSERT_TRUE(release);
  // E_CMD_PROJECT_CLEAR takes the place of the failed load. Without some project request the
  // evaluation side would get nothing, so exactly one must arrive, and the run engine must no
  // longer count as stopped.
  EXPECT_EQ(release->m_stThreadMsg.eMsgCmd, E_CMD_PROJECT_CLEAR);
  EXPECT_EQ(release->m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
  EXPECT_FALSE(handler->bRunEngineStopped());

  // Its answer ends on the command thread, which gives the browser a fresh page
  // and asks the evaluation side for that page's data.
  visualization->page().setLanguage("Deutsch");
  // The page was set to a language other than the one a fresh page has. Finding English after the
  // answer therefore proves that the page was replaced.
  release->m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  evaluation->sendMessage(release);
  step();
  EXPECT_EQ(visualization->page().language(), "English");
  EXPECT_FALSE(command->receiveMessageNonBlocking());
  MessagePtr forced = evaluation->receiveMessageNonBlocking();
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->m_stThreadMsg.eMsgCmd, E_CMD_VISUALIZATION_GET_TREE_DATA);
  EXPECT_FALSE(evaluation->receiveMessageNonBlocking());
}

// Without a fixture, the test builds exchange, channel and handler itself. The type has to be set
// before the handler is constructed, because that is when the startup request would be queued.
TEST(CommandHandlerPlatform, NoStartupRequestOnThePcHostedPlatform) {
  {
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setOmbrelType("Velmar");
  }
  g_exchange = std::make_shared<Exchange>();
  std::shared_ptr<Channel> command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  {
    const PrivateRoots roots;
    WebVisualization::VisualizationARMImpl visualization(command, roots.files());
    GuardedProjectOwner owner;
    CommandHandler handler(visualization, command, {}, owner, roots.files(), Env::real());
    EXPECT_FALSE(command->receiveMessageNonBlocking());
    // With no startup load to wait for, the run engine is not held either, unlike in the startup
    // tests above.
    EXPECT_FALSE(handler.bRunEngineStopped());
  }
  command.reset();
  g_exchange.reset();
  // g_oEnvEntry is shared by the whole test program, so the type is set back for the tests that
  // run after this one.
  EnvLockGuard lock(g_oEnvEntry);
  g_oEnvEntry.setOmbrelType("");
}

// The owner outlives the handler (the start-up keeps it), but the open project,
// with its working folder, ends with the command thread's handler.
TEST(CommandHandlerPlatform, TheOpenProjectClosesWithTheHandler) {
  {
    EnvLockGuard lock(g_oEnvEntry);
    g_oEnvEntry.setOmbrelType("Velmar");
  }
  g_exchange = std::make_shared<Exchange>();
  std::shared_ptr<Channel> command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
  // Declared outside the inner block so that it can still be asked after the handler is gone.
  GuardedProjectOwner owner;
  {
    const PrivateRoots roots;
    WebVisualization::VisualizationARMImpl visualization(command, roots.files());
    CommandHandler handler(visualization, command, {}, owner, roots.files(), Env::real());
    // The temporary ProjectOwnerLock ends with this statement, so it is no longer held when the
    // handler is destroyed at the end of the block.
    ASSERT_TRUE(ProjectOwnerLock(owner)->newNormalProject());
  }
  EXPECT_FALSE(ProjectOwnerLock(owner)->isOpen());
  command.reset();
  g_exchange.reset();
  EnvLockGuard lock(g_oEnvEntry);
  g_oEnvEntry.setOmbrelType("");
}

}  // namespace

namespace {

class CommandHandlerFlowTest : public CommandHandlerTest {};

// A client's request costs a credit on its way to the evaluation side; without one
// it is answered busy along its own route, and an answer gives the credit back.
TEST_F(CommandHandlerFlowTest, CreditsToTheEvaluationSideRunOutIntoBusy) {
  const std::string trigger = req(E_CMD_TRIGGER);
  // Uses up the credits by sending requests that nobody answers. Each one is forwarded, so udp has
  // no reply at the end of the loop.
  for (size_t i = 0; i < CommandHandler::kEvaluationCredits; ++i) {
    send(*udp, textRequest(trigger));
    step();
  }
  EXPECT_EQ(handler->evaluationRequestsInFlight(), CommandHandler::kEvaluationCredits);
  EXPECT_FALSE(udp->receiveMessageNonBlocking());

  MessagePtr refused = exchange(*udp, textRequest(trigger), *udp);
  ASSERT_TRUE(refused);
  // The route has three stops and no DSP_CORE: the request was turned back on the command thread
  // and never entered the evaluation side's queue.
  EXPECT_EQ(routeOf(*refused), (std::vector<EnumThreadID>{E_THREAD_UDP, E_THREAD_COMMAND,
                                                          E_THREAD_UDP}));
  EXPECT_EQ(parse(*refused).error, "Tavo Device Busy");

  // Even an error answer returns its credit, which takes the count from the full number to one
  // less.
  answer(E_DIR_REPLY_ERROR, E_TCP_DEVICE_NOT_AVAILABLE, "");
  step();
  MessagePtr answered = udp->receiveMessageNonBlocking();
  ASSERT_TRUE(answered);
  EXPECT_EQ(parse(*answered).error, "Device not available");
  EXPECT_EQ(handler->evaluationRequestsInFlight(), CommandHandler::kEvaluationCredits - 1);

  // The credit freed by a udp request is spent by tcp, so the endpoints draw on one common count.
  send(*tcp, textRequest(trigger));
  step();
  EXPECT_FALSE(tcp->receiveMessageNonBlocking());  // forwarded again
  EXPECT_EQ(handler->evaluationRequestsInFlight(), CommandHandler::kEvaluationCredits);
}

// The endpoint that waits for the command thread may have a full inbox: the reply
// waits with the command thread, which goes on, and leaves once there is room.
TEST_F(CommandHandlerFlowTest, AReplyToAFullInboxWaitsWithoutBlocking) {
  // Fills the tcp inbox to its capacity from another channel, without reading from it, so that the
  // reply sent below finds no room.
  std::shared_ptr<Channel> filler = createBoostChannel(g_exchange, E_THREAD_UART);
  for (unsigned i = 0; i < BoostQueue::DEFAULT_CAPACITY; ++i) {
    MessagePtr m(new Message());
    m->appendDestination(E_THREAD_TCP);
    filler->sendMessage(m);
  }
  send(*tcp, textRequest(req(E_CMD_STATE_GET)));
  step();
  EXPECT_TRUE(handler->bHasPendingSends());
  MessagePtr toUdp = exchange(*udp, textRequest(req(E_CMD_STATE_GET)), *udp);
  EXPECT_TRUE(toUdp);  // another hop is not held up

  handler->flushPendingSends();
  // A flush while the inbox is still full must keep the reply for a later try. After one message
  // has been read, the next flush delivers it behind the remaining fillers.
  EXPECT_TRUE(handler->bHasPendingSends());
  EXPECT_TRUE(tcp->receiveMessageNonBlocking());  // room for one
  handler->flushPendingSends();
  EXPECT_FALSE(handler->bHasPendingSends());
  // Counting starts at 1 because one filler was already read. With a capacity of 4, for example,
  // three more are skipped and the next message is the reply.
  for (unsigned i = 1; i < BoostQueue::DEFAULT_CAPACITY; ++i) tcp->receiveMessageNonBlocking();
  MessagePtr reply = tcp->receiveMessageNonBlocking();
  ASSERT_TRUE(reply);
  EXPECT_EQ(routeOf(*reply), (std::vector<EnumThreadID>{E_THREAD_TCP, E_THREAD_COMMAND,
                                                        E_THREAD_TCP}));
  // Index 2 is the last of the three stops. The failed attempts to send must not have moved the
  // route on.
  EXPECT_EQ(reply->m_stThreadMsg.destIndex, 2);
  EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);
}

// The header the endpoint parsed travels with the request and is not parsed again.
TEST_F(CommandHandlerFlowTest, TheEndpointsHeaderIsUsedInsteadOfTheBytes) {
  // The header is parsed when the request is built, and the bytes are spoiled afterwards. A good
  // reply is possible only if the handler uses the header that came along.
  MessagePtr m = textRequest(req(E_CMD_STATE_GET));
  m->setData("not a header at all");
  MessagePtr reply = exchange(*tcp, std::move(m), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).dir, E_DIR_REPLY_OK);

  MessagePtr elsewhere(new Message());  // built without an endpoint: parsed
  elsewhere->m_stThreadMsg.eDir = E_DIR_REQUEST;
  elsewhere->m_stThreadMsg.eMsgFormat = E_FORMAT_TAVO;
  // The same bytes without a parsed header now have to be read by the handler, and end in the
  // general error.
  elsewhere->setData("not a header at all");
  elsewhere->sendNextToAndGetReply(E_THREAD_COMMAND);
  reply = exchange(*tcp, std::move(elsewhere), *tcp);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo General Error");
}

}  // namespace
