/*
 * Covers the message object: its IDs, its route, its payload and its source address. A route is a
 * fixed array of 16 thread IDs with a size and an index for the current hop; sending fills in the
 * sender at the first hop and moves the index on, and forwarding inserts hops behind the current
 * one. Misuse such as a full route, an index past the end or a wrong receiver is logged and leaves
 * the object usable. Several route checks use the numeric IDs, where 1 is the source placeholder,
 * 2 is E_THREAD_TCP and 8 is E_THREAD_COMMAND.
 */
#include "MessageQueue/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "CapturedLog.h"

namespace {

// Copies the used entries only, so what lies behind destSize has to be checked separately.
std::vector<int> route(const Message& m) {
  return std::vector<int>(m.m_stThreadMsg.eDestinations,
                          m.m_stThreadMsg.eDestinations + m.destinationsSize());
}

MessagePtr messageWithRoute(std::initializer_list<int> ids, unsigned index) {
  MessagePtr m(new Message());
  // Removes the initial source entry so that the route consists of exactly the given IDs; the
  // index is then set directly, without the side effects of a send.
  m->m_stThreadMsg.destSize = 0;
  for (int id : ids) m->appendDestination(static_cast<EnumThreadID>(id));
  m->m_stThreadMsg.destIndex = static_cast<uint8_t>(index);
  return m;
}

TEST(Message, NewMessageStartsEmptyWithNextId) {
  // Exists to supply the previous ID. The difference of exactly 1 below holds because nothing else
  // draws an ID between the two constructions.
  Message first;
  Message m;
  EXPECT_EQ(route(m), std::vector<int>{E_THREAD_SOURCE});
  EXPECT_EQ(m.m_stThreadMsg.destIndex, 0);
  EXPECT_EQ(m.m_stThreadMsg.eMsgCmd, E_CMD_UNKNOWN);
  EXPECT_EQ(m.m_stThreadMsg.eMsgFormat, E_FORMAT_UNKNOWN);
  EXPECT_EQ(m.m_stThreadMsg.eDir, E_DIR_UNKNOWN);
  EXPECT_EQ(m.m_stThreadMsg.eResultCode, E_TCP_OK);
  EXPECT_EQ(m.getDataSize(), 0u);
  EXPECT_EQ(m.getDataPointer(), nullptr);
  EXPECT_TRUE(m.m_oAttachment.empty());
  EXPECT_TRUE(m.m_oHeaderData.empty());
  EXPECT_EQ(m.m_stThreadMsg.u32MsgID, first.m_stThreadMsg.u32MsgID + 1);
}

TEST(Message, MakeSetsKindAndAppendsTheRouteAfterTheSource) {
  MessagePtr m = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, E_CMD_TRIGGER,
                               {E_THREAD_COMMAND, E_THREAD_DSP_CORE});
  EXPECT_EQ(m->m_stThreadMsg.eDir, E_DIR_SINGLE_ENDED);
  EXPECT_EQ(m->m_stThreadMsg.eMsgFormat, E_FORMAT_TAVO);
  EXPECT_EQ(m->m_stThreadMsg.eMsgCmd, E_CMD_TRIGGER);
  EXPECT_EQ(route(*m), (std::vector<int>{E_THREAD_SOURCE, E_THREAD_COMMAND, E_THREAD_DSP_CORE}));
  EXPECT_EQ(route(*Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, E_CMD_TRIGGER)),
            std::vector<int>{E_THREAD_SOURCE});
}

TEST(Message, InitResetsRouteAndPayloadButKeepsDirectionAttachmentAndHeader) {
  Message m;
  m.m_stThreadMsg.eDir = E_DIR_REQUEST;
  m.m_oAttachment = 7;
  m.m_oHeaderData = {1, 2};
  m.setData("abc");
  m.m_stThreadMsg.u32MsgParam = 9;
  m.setSourceIpPortStr("10.0.0.1", 80);
  m.sendNextToAndGetReply(E_THREAD_COMMAND);
  const uint32_t oldId = m.m_stThreadMsg.u32MsgID;

  m.vInit();
  EXPECT_EQ(route(m), std::vector<int>{E_THREAD_SOURCE});
  // The size is back to 1, so this looks behind the used part: the old hop must be wiped and not
  // just hidden.
  EXPECT_EQ(m.m_stThreadMsg.eDestinations[1], E_THREAD_UNKNOWN);
  EXPECT_EQ(m.getDataSize(), 0u);
  EXPECT_EQ(m.m_stThreadMsg.u32MsgParam, 0u);
  EXPECT_EQ(m.getSourceIpStr(), "0.0.0.0");
  EXPECT_GT(m.m_stThreadMsg.u32MsgID, oldId);
  // These three survive the reset, so code that reuses a message must replace them itself if they
  // no longer apply.
  EXPECT_EQ(m.m_stThreadMsg.eDir, E_DIR_REQUEST);
  EXPECT_EQ(boost::any_cast<int>(m.m_oAttachment), 7);
  EXPECT_EQ(m.m_oHeaderData.size(), 2u);
}

TEST(Message, IdsAreUniqueAcrossThreads) {
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      Message m;
      // Each thread fills its own vector, so no lock is needed and the ID counter is the one thing
      // they compete for.
      for (int i = 0; i < kEach; ++i) ids[t].push_back(m.getNewID());
      EXPECT_TRUE(std::is_sorted(ids[t].begin(), ids[t].end()));
    });
  }
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  // Sorted lists show that IDs rise within a thread; a set of 4 * 2000 = 8000 entries shows that
  // no two threads drew the same one.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(Message, AnonymousIdsCycleThroughSixtyFourValues) {
  // The cycle may start anywhere, so the first value is taken as the reference instead of assuming
  // 64.
  const EnumThreadID first = Message::generateNextAnonymousThreadId();
  std::set<int> seen{first};
  for (int i = 1; i < 64; ++i) {
    const int id = Message::generateNextAnonymousThreadId();
    EXPECT_GE(id, 64);
    EXPECT_LE(id, 127);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(Message::generateNextAnonymousThreadId(), first);  // the 65th
}

TEST(MessageRoute, FirstSendFillsSourceEntriesLaterSendsOnlyAdvance) {
  Message m;
  m.sendNextToAndGetReply(E_THREAD_COMMAND);
  EXPECT_EQ(route(m), (std::vector<int>{1, 8, 1}));

  // At index 0 both source placeholders become the sender's ID, 3, and the index moves to 1, so
  // the return hop is ready for the reply.
  m.prepareForSending(E_THREAD_TCP_MULTI);
  EXPECT_EQ(route(m), (std::vector<int>{3, 8, 3}));
  EXPECT_EQ(m.m_stThreadMsg.destIndex, 1);
  EXPECT_EQ(m.currentDestination(), E_THREAD_COMMAND);
  EXPECT_EQ(m.previousDestination(), E_THREAD_TCP_MULTI);
  EXPECT_FALSE(m.isLastDestination());

  // At index 1 the route is already bound to its sender, so this send changes the index and leaves
  // the entries alone.
  m.prepareForSending(E_THREAD_COMMAND);
  EXPECT_EQ(route(m), (std::vector<int>{3, 8, 3}));
  EXPECT_EQ(m.m_stThreadMsg.destIndex, 2);
  EXPECT_TRUE(m.isLastDestination());
  EXPECT_EQ(m.source(), E_THREAD_TCP_MULTI);
}

TEST(MessageRoute, SetFirstDestinationOnlyBeforeTheFirstHop) {
  MessagePtr m = messageWithRoute({E_THREAD_SOURCE, 8, E_THREAD_SOURCE}, 1);
  // With the index on 1 the call has no effect, even though the placeholders are still there.
  m->setFirstDestination(E_THREAD_TCP);
  EXPECT_EQ(route(*m), (std::vector<int>{1, 8, 1}));
}

TEST(MessageRoute, ForwardInsertsTargetAndReturnHop) {
  MessagePtr m = messageWithRoute({2, 8, 2}, 1);
  // Inserted right behind the current hop: target 13, then 8 again so that the answer comes back
  // through this thread. The rest of the route moves two places back.
  EXPECT_TRUE(m->sendNextToAndGetReply(E_THREAD_DSP_CORE));
  EXPECT_EQ(route(*m), (std::vector<int>{2, 8, 13, 8, 2}));
  EXPECT_EQ(m->m_stThreadMsg.destIndex, 1);
  EXPECT_EQ(m->nextDestination(), E_THREAD_DSP_CORE);

  // The new hop again goes directly behind the current one and thus ahead of the 13 inserted
  // before it.
  EXPECT_TRUE(m->sendNextTo(E_THREAD_UDP));
  EXPECT_EQ(route(*m), (std::vector<int>{2, 8, 10, 13, 8, 2}));
}

TEST(MessageRoute, FullRouteRefusesMoreEntries) {
  Message m;
  // 14 appends on top of the initial source entry make 15, which leaves exactly one free place.
  for (int i = 1; i < 15; ++i) ASSERT_TRUE(m.appendDestination(E_THREAD_COMMAND));
  ASSERT_EQ(m.destinationsSize(), 15u);
  {
    CapturedLog log;
    EXPECT_FALSE(m.sendNextToAndGetReply(E_THREAD_DSP_CORE));  // needs two entries
    EXPECT_TRUE(log.contains("[Error][MessageQueue/Message:196] Route full, (E_THREAD_DSP_CORE) not added"));
  }
  // The refusal is complete: the one free place is not used for half of the request, so a target
  // is not added without its return hop.
  EXPECT_EQ(m.destinationsSize(), 15u);
  EXPECT_TRUE(m.appendDestination(E_THREAD_UDP));
  const std::vector<int> full = route(m);
  CapturedLog log;
  EXPECT_FALSE(m.appendDestination(E_THREAD_TCP));
  EXPECT_FALSE(m.sendNextTo(E_THREAD_TCP));
  EXPECT_EQ(route(m), full);
  EXPECT_EQ(m.destinationsSize(), 16u);
  EXPECT_TRUE(log.contains("Route full, (E_THREAD_TCP) not added"));
}

TEST(MessageRoute, IndexNeverLeavesTheSixteenEntries) {
  Message m;
  EXPECT_EQ(m.previousDestination(), E_THREAD_UNKNOWN);  // index 0
  for (int i = 1; i < 16; ++i) m.appendDestination(E_THREAD_UDP);
  // 15 steps lead from index 0 to the last entry, 15; there is no next hop from there.
  for (int i = 0; i < 15; ++i) m.advanceDestination();
  EXPECT_EQ(m.currentDestination(), E_THREAD_UDP);
  EXPECT_EQ(m.nextDestination(), E_THREAD_UNKNOWN);

  CapturedLog log;
  // 300 steps are more than an 8-bit index can count: without a stop, 15 + 300 = 315 would wrap to
  // 59. The index must stay at 16, one behind the last entry.
  for (int i = 0; i < 300; ++i) m.advanceDestination();  // far past the end
  EXPECT_EQ(m.m_stThreadMsg.destIndex, 16);
  EXPECT_EQ(m.currentDestination(), E_THREAD_UNKNOWN);
  EXPECT_EQ(m.nextDestination(), E_THREAD_UNKNOWN);
  EXPECT_EQ(m.previousDestination(), E_THREAD_UDP);
  EXPECT_TRUE(log.contains("[Error][MessageQueue/Message:237] (m_stThreadMsg.destIndex >= m_stThreadMsg.destSize)\n"));
}

TEST(MessageRoute, AdvancingOffTheEndLogsAndPointsAtNoThread) {
  MessagePtr m = messageWithRoute({2, 8}, 1);
  CapturedLog log;
  // The index goes from 1 to 2, which equals the size, so no entry of the dump is marked as
  // current.
  m->prepareForSending(E_THREAD_COMMAND);
  EXPECT_EQ(m->currentDestination(), E_THREAD_UNKNOWN);
  const std::vector<std::string> lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[Error][MessageQueue/Message:237] (m_stThreadMsg.destIndex >= m_stThreadMsg.destSize)");
  EXPECT_TRUE(log.contains("eDestinations{2}: E_THREAD_TCP E_THREAD_COMMAND \n"));
}

TEST(MessageRoute, WrongReceiverIsLoggedWithTheDump) {
  MessagePtr m = messageWithRoute({2, 8, 2}, 1);
  m->m_stThreadMsg.eMsgCmd = E_CMD_TRIGGER;
  // A fixed ID makes the expected log line predictable.
  m->m_stThreadMsg.u32MsgID = 42;
  CapturedLog log;
  m->assertDestination(E_THREAD_DSP_CORE);
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("[Error][MessageQueue/Message:111] Found message (") +
                          toStringECmd(E_CMD_TRIGGER) +
                          ",Id:42) on thread (E_THREAD_DSP_CORE), but destination is (E_THREAD_COMMAND)");
  EXPECT_EQ(lines[1].rfind("this:", 0), 0u);
}

TEST(MessageRoute, RightReceiverAndDebugPrintPassSilently) {
  MessagePtr m = messageWithRoute({2, 8, 2}, 1);
  CapturedLog log;
  m->assertDestination(E_THREAD_COMMAND);
  // The same message on the wrong thread is accepted once it carries this command, which is exempt
  // from the receiver check.
  m->m_stThreadMsg.eMsgCmd = E_CMD_PRINT_DEBUG_MSG_SE;
  m->assertDestination(E_THREAD_DSP_CORE);
  EXPECT_EQ(log.text(), "");
}

// The lambdas capture nothing and therefore convert to the plain function pointer.
struct PayloadCase {
  const char* name;
  void (*fill)(Message&);
  std::vector<uint8_t> expected;
};

// The payload is "old" before each row runs, so the set rows show that it is replaced and the
// append rows that it is kept. A zero byte survives where a length is given, but ends text passed
// as a bare pointer.
const PayloadCase kPayloadCases[] = {
    {"bytes", [](Message& m) { m.setData("xyz", 2); }, {'x', 'y'}},
    {"zero length empties", [](Message& m) { m.setData("xyz", 0); }, {}},
    {"string keeps zeros", [](Message& m) { m.setData(std::string("a\0b", 3)); }, {'a', 0, 'b'}},
    {"text stops at zero", [](Message& m) { m.setData("ab\0c"); }, {'a', 'b'}},
    {"vector", [](Message& m) { m.setData(std::vector<uint8_t>{1, 2}); }, {1, 2}},
    {"empty vector empties", [](Message& m) { m.setData(std::vector<uint8_t>{}); }, {}},
    {"append bytes", [](Message& m) { m.appendData("cd", 2); }, {'o', 'l', 'd', 'c', 'd'}},
    {"append string", [](Message& m) { m.appendData(std::string("e")); }, {'o', 'l', 'd', 'e'}},
    {"append vector", [](Message& m) { m.appendData(std::vector<uint8_t>{9}); }, {'o', 'l', 'd', 9}},
    {"append with zero", [](Message& m) { m.appendStringIncludingNull("ab"); }, {'o', 'l', 'd', 'a', 'b', 0}},
    {"clear", [](Message& m) { m.clearData(); }, {}},
};

TEST(MessagePayload, Operations) {
  for (const PayloadCase& c : kPayloadCases) {
    SCOPED_TRACE(c.name);
    Message m;
    m.setData("old");
    c.fill(m);
    EXPECT_EQ(m.data(), c.expected);
    EXPECT_EQ(m.getDataSize(), c.expected.size());
    EXPECT_EQ(m.getDataString(), std::string(c.expected.begin(), c.expected.end()));
    // An empty payload must give a null pointer, which the data() of an empty vector does not
    // promise.
    if (c.expected.empty())
      EXPECT_EQ(m.getDataPointer(), nullptr);
    else
      EXPECT_EQ(m.getDataPointer(), m.data().data());
  }
}

TEST(MessagePayload, SharedMemoryWindow) {
  // The lower limit is exclusive and the upper one inclusive: 10240 bytes are still too few, 10241
  // qualify, 20971520 (20 MiB) is the last size that does, and one more byte is too many.
  const std::pair<size_t, bool> cases[] = {
      {0, false}, {10240, false}, {10241, true}, {20971520, true}, {20971521, false}};
  Message m;
  for (const auto& c : cases) {
    m.data().assign(c.first, 'x');
    EXPECT_EQ(m.shouldUseSharedMemory(), c.second) << c.first;
  }
  // The size just says whether shared memory suits the payload; whether it is in use depends on
  // u32MsgPointer being set.
  EXPECT_FALSE(m.usesSharedMemory());
  m.m_stThreadMsg.u32MsgPointer = 0xCD100000;
  EXPECT_TRUE(m.usesSharedMemory());
}

TEST(MessageAddress, ParsesDottedTextAndKeepsNetworkOrder) {
  Message m;
  EXPECT_EQ(m.getSourceIpStr(), "0.0.0.0");
  m.setSourceIpPortStr("192.168.100.1", 32004);
  EXPECT_EQ(m.getSourceIpStr(), "192.168.100.1");
  EXPECT_EQ(m.getSourcePort(), 32004);
  // Looking at single bytes makes the check independent of the host's byte order: the first octet
  // must come first in memory.
  const uint8_t* ip = reinterpret_cast<const uint8_t*>(&m.m_stThreadMsg.u32SourceIp);
  EXPECT_EQ(ip[0], 192);
  EXPECT_EQ(ip[3], 1);
  const uint8_t* port = reinterpret_cast<const uint8_t*>(&m.m_stThreadMsg.u16SourcePort);
  // 32004 is 125 * 256 + 4, so the high byte 125 has to come first.
  EXPECT_EQ(port[0], 32004 >> 8);

  // Text that is not exactly four valid octets, even with a trailing space, is refused and the
  // earlier address stays.
  for (const char* bad : {"", "192.168.100", "300.1.1.1", "::1", "1.2.3.4 ", "host"}) {
    m.setSourceIpStr(bad);
    EXPECT_EQ(m.getSourceIpStr(), "192.168.100.1") << bad;
  }
}

TEST(Message, CheckMessageIdleClearsOnlyForAMessage) {
  bool idle = true;
  checkMessageIdle(idle, MessagePtr());
  EXPECT_TRUE(idle);
  checkMessageIdle(idle, MessagePtr(new Message()));
  EXPECT_FALSE(idle);
  // The flag is cleared but not set again, so a loop that polls several channels can pass the same
  // flag to each and must set it to true itself before a round.
  checkMessageIdle(idle, MessagePtr());
  EXPECT_FALSE(idle);
}

TEST(Message, DestroyingFreesTheAttachment) {
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  {
    MessagePtr m(new Message());
    m->m_oAttachment = token;
    // Leaves the message's attachment as the sole owner, so the token's life now ends with the
    // message.
    token.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
