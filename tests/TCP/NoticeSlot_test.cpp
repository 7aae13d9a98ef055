/*
 * Checks the slot through which notices reach a command server. `vPost` queues a notice, `take`
 * hands out the oldest until it returns an empty pointer, and the attached `WorkerWake` becomes
 * readable so that the server can wake from a poll. A slot keeps notices only while a server is
 * attached, so the tests attach before they post. `NoticeSlots` finds the slot that belongs to a
 * thread.
 */
#include "TCP/NoticeSlot.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <utility>
#include <vector>

#include "TCP/NoticeSlots.h"
#include "TCP/WorkerWake.h"

namespace {

MessagePtr notice(EnumMsgCmd cmd, const std::string& text, uint16_t sourcePort = 0) {
  MessagePtr m = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, cmd, {E_THREAD_TCP_MULTI});
  m->setData(text);
  m->m_stThreadMsg.u16SourcePort = sourcePort;
  return m;
}

// Empties the slot, so a second call would return nothing.
std::vector<std::string> takeAll(NoticeSlot& slot) {
  std::vector<std::string> texts;
  while (MessagePtr m = slot.take()) texts.push_back(m->getDataString());
  return texts;
}

// The zero time-out makes `poll` report the present state without waiting, and the wake is not
// consumed by looking.
bool signalled(const WorkerWake& wake) {
  pollfd fd{wake.fd(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1;
}

// Far more notices than any inbox holds all wait, in order; one identical to a
// pending one (same command, text and source) is a change of its own.
TEST(NoticeSlot, KeepsEveryNoticeInOrder) {
  NoticeSlot slot;
  WorkerWake wake;
  slot.vAttach(wake);
  std::vector<std::string> posted;
  for (int i = 0; i < 500; ++i) {
    posted.push_back("load " + std::to_string(i));
    slot.vPost(notice(E_CMD_PROJECT_CHANGED, posted.back()));
  }
  EXPECT_TRUE(signalled(wake));
  EXPECT_EQ(takeAll(slot), posted);

  // The first two rows are equal, and so are the last two; all five must come out, none merged.
  const struct {
    EnumMsgCmd cmd;
    const char* text;
    uint16_t port;
  } twice[] = {{E_CMD_PROJECT_CHANGED, "a", 1}, {E_CMD_PROJECT_CHANGED, "a", 1},
               {E_CMD_PROJECT_CHANGED, "b", 2}, {E_CMD_DEVICE_DISCONNECTED, "c", 1},
               {E_CMD_DEVICE_DISCONNECTED, "c", 1}};
  for (const auto& t : twice) slot.vPost(notice(t.cmd, t.text, t.port));
  std::vector<std::pair<EnumMsgCmd, std::string>> taken;
  while (MessagePtr m = slot.take()) taken.emplace_back(m->m_stThreadMsg.eMsgCmd, m->getDataString());
  ASSERT_EQ(taken.size(), 5u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].first, twice[i].cmd) << i;
    EXPECT_EQ(taken[i].second, twice[i].text) << i;
  }
  // `wake` is declared after `slot` and is destroyed first, so it is detached while both exist.
  slot.vDetach(wake);
}

TEST(NoticeSlot, WithoutAServerANoticeHasNobodyToGoTo) {
  NoticeSlot slot;
  WorkerWake first;
  WorkerWake second;
  // Dropped at once, not saved for a server that attaches later.
  slot.vPost(notice(E_CMD_PROJECT_CHANGED, "before"));
  slot.vAttach(first);
  EXPECT_FALSE(slot.bPending());
  slot.vAttach(second);  // a new server of the port
  slot.vPost(notice(E_CMD_PROJECT_CHANGED, "kept"));
  // Detaching takes effect only for the wake attached last, so the order of old server leaving and
  // new one arriving does not matter.
  slot.vDetach(first);   // the old one going does not take it along
  EXPECT_TRUE(signalled(second));
  EXPECT_EQ(takeAll(slot), std::vector<std::string>{"kept"});
  slot.vDetach(second);
  slot.vPost(notice(E_CMD_PROJECT_CHANGED, "after"));
  EXPECT_FALSE(slot.bPending());
}

TEST(NoticeSlot, OnlyTheCommandServersHaveSlots) {
  NoticeSlots slots;
  EXPECT_NE(slots.slotOf(E_THREAD_TCP), nullptr);
  EXPECT_NE(slots.slotOf(E_THREAD_TCP_MULTI), nullptr);
  EXPECT_NE(slots.slotOf(E_THREAD_TCP), slots.slotOf(E_THREAD_TCP_MULTI));
  EXPECT_EQ(slots.slotOf(E_THREAD_UART), nullptr);
  MessagePtr other = Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, E_CMD_PROJECT_CHANGED,
                                   {E_THREAD_UART});
  // A receiver without a slot makes `bPost` return false, and the message stays usable.
  EXPECT_FALSE(slots.bPost(other));
  EXPECT_TRUE(other);  // left to the caller
}

}  // namespace
