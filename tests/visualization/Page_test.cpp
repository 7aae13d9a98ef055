/*
 * Pins down the state one browser page keeps: its enable window, notifications, subscriptions,
 * layout, data channels and what a reset clears. Time comes from a ManualClock shared by the test
 * and the page, so a test moves to an exact millisecond and then reads the page. The page counts
 * time from its own construction, and that count wraps at 32 bits, which is why several cases
 * place events on either side of the wrap. Rows that share one page build on each other, so their
 * order matters.
 */
#include "visualization/Page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/visualization/ManualClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using WebVisualization::Page;

// The period of the page's 32-bit millisecond count. The cast comes before the shift because
// shifting a 32-bit int by 32 is undefined.
constexpr uint64_t k2To32 = uint64_t(1) << 32;

struct PageTest : ::testing::Test {
  // Must stay declared above page: members are initialised in this order, and page takes the clock
  // in its constructor.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Page page{clock};

  // Reads the list at the clock's present time, so a message whose lifetime has run out is absent
  // from the result.
  std::vector<std::string> listedMessages() {
    std::vector<std::string> out;
    for (const auto& n : page.getNotificationList()) out.push_back(n.message);
    return out;
  }
};

// The values here are also the ones reset() goes back to, apart from the layout id, which then
// takes the time of the reset.
TEST_F(PageTest, FreshPageIsTheResetState) {
  EXPECT_FALSE(page.isEnabled());
  EXPECT_EQ(page.layoutData(), "<Layout/>");
  EXPECT_EQ(page.layoutID(), "0");
  EXPECT_EQ(page.language(), "English");
  EXPECT_EQ(page.currentPackageID(), 0u);
  EXPECT_EQ(page.lastDataTimeStamp(), 0u);
  EXPECT_TRUE(page.subscriptions().empty());
  EXPECT_TRUE(page.getNotificationList().empty());
  EXPECT_EQ(page.projectFile(), "");
  EXPECT_FALSE(page.hasUnsavedChanges() || page.isSavingProject() || page.isOpeningProject());
  EXPECT_TRUE(page.treeDataChannel().read().empty());
  EXPECT_TRUE(page.outputNodesDataChannel().read().empty());
  EXPECT_TRUE(page.overlayNodesDataChannel().read().empty());
}

TEST_F(PageTest, EnableWindowEndsAtThreeSecondsAndStaysClosed) {
  // Each row moves the clock on from the previous row and reads isEnabled().
  struct Step {
    bool enableFirst;
    uint64_t advanceMs;
    bool enabled;
  };
  // After the fourth row 2^32 + 10 ms have passed since the request, which a 32-bit difference
  // shows as 10, well inside the window; the page must still answer closed. In the sixth row 4,999
  // ms have passed since the fifth row's request but only 2,999 since its own, so it passes only
  // if the window restarted.
  const Step steps[] = {
      {true, 0, true},       {false, 2999, true},  // 2,999 ms after the request
      {false, 1, false},                           // 3,000 ms
      // Once closed it stays closed, even when the timer wraps round to small values.
      {false, k2To32 - 3000 + 10, false},
      {true, 2000, true},    {true, 2999, true},   // every request restarts the window
      {false, 1, false},
  };
  int row = 0;
  for (const Step& s : steps) {
    if (s.enableFirst) page.setEnabled(true);
    clock->advance(s.advanceMs);
    EXPECT_EQ(page.isEnabled(), s.enabled) << "row " << row;
    ++row;
  }
  page.setEnabled(true);
  // Switching off takes effect at once, without the clock moving.
  page.setEnabled(false);
  EXPECT_FALSE(page.isEnabled());
}

TEST_F(PageTest, NotificationLifetimesHoldAcrossTheClockWrap) {
  struct Case {
    const char* name;
    uint64_t clockBeforePush;  // added to the clock before the push
    uint64_t lifetime;
    uint64_t readAfter;  // ms after the push
    bool listed;
  };
  // The page clock reads 0 at construction; k2To32 - 400 puts the push 400 ms
  // before the 32-bit wrap, so a read 1,000 ms later sees a smaller clock value.
  const Case cases[] = {
      {"999 of 1000", 0, 1000, 999, true},
      {"1000 of 1000", 0, 1000, 1000, false},
      {"wrap 999 of 1000", k2To32 - 400, 1000, 999, true},
      {"wrap 1000 of 1000", k2To32 - 400, 1000, 1000, false},
      {"zero lifetime", 0, 0, 0, false},
      {"2^32 - 1 at age 2^32 - 2", 0, k2To32 - 1, k2To32 - 2, true},
      {"2^32 - 1 at age 2^32 - 1", 0, k2To32 - 1, k2To32 - 1, false},
      {"never: 2^32 at age 2^32 - 1", 0, k2To32, k2To32 - 1, true},
      {"never: 2^32 after two wraps", k2To32 - 400, k2To32, 2 * k2To32 + 7, true},
      {"never: 2^40", 0, uint64_t(1) << 40, 3 * k2To32 - 1, true},
  };
  for (const Case& c : cases) {
    // A new clock and page for each row, so that the row's offset is counted from zero.
    auto caseClock = std::make_shared<ManualClock>();
    Page p(caseClock);
    caseClock->advance(c.clockBeforePush);
    p.pushError(c.name, c.lifetime);
    caseClock->advance(c.readAfter);
    const auto list = p.getNotificationList();
    EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.name;
  }
}

TEST_F(PageTest, ExpiredNotificationsLeaveTheRestInOrder) {
  page.pushError("ERR_A", 1000);
  clock->advance(10);
  page.pushNotification("INFO_B", 5000);
  page.pushError("ERR_C", 1000);
  page.pushError("ERR_A", 1000);  // no duplicate check
  auto list = page.getNotificationList();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].isError);
  EXPECT_FALSE(list[1].isError);
  // Stamped with the page's own count: the clock itself stands at 5010 here, since it starts at
  // 5000.
  EXPECT_EQ(list[1].created, 10u);
  EXPECT_EQ(list[1].lifetime, 5000u);
  clock->advance(995);  // the first is 1,005 ms old, the others 995 ms
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"INFO_B", "ERR_C", "ERR_A"}));
  // ERR_C and the second ERR_A are now exactly 1,000 ms old, and an age equal to the lifetime
  // already drops them.
  clock->advance(5);
  EXPECT_EQ(listedMessages(), (std::vector<std::string>{"INFO_B"}));
}

TEST_F(PageTest, SubscriptionRules) {
  // An empty name is ignored by both calls, and neither marks the project as changed.
  page.addSubscription("");
  page.removeSubscription("");
  EXPECT_FALSE(page.hasUnsavedChanges());
  // Three names in turn, so 49 entries hold many repeats. Repeats count towards the limit of 50,
  // while uniqueSubscriptions() folds them into one each.
  for (int i = 0; i < 49; ++i) page.addSubscription("Mod.P" + std::to_string(i % 3));
  page.addSubscription("Last");
  ASSERT_EQ(page.subscriptions().size(), 50u);
  EXPECT_TRUE(page.hasUnsavedChanges());
  EXPECT_EQ(page.uniqueSubscriptions(), (std::set<std::string>{"Last", "Mod.P0", "Mod.P1", "Mod.P2"}));

  page.setHasUnsavedChanges(false);
  page.addSubscription("Over");  // the 51st
  // The entry over the limit is dropped without raising the flag.
  EXPECT_EQ(page.subscriptions().size(), 50u);
  EXPECT_FALSE(page.hasUnsavedChanges());

  // Removing a name that is not there changes no entry but still raises the flag.
  page.removeSubscription("Absent");
  EXPECT_EQ(page.subscriptions().size(), 50u);
  EXPECT_TRUE(page.hasUnsavedChanges());

  page.copySubscribers({"A", "B", "A", "C"});
  // Every occurrence of the name goes, and the others keep their order.
  page.removeSubscription("A");
  EXPECT_EQ(page.subscriptions(), (std::vector<std::string>{"B", "C"}));

  // copySubscribers has no limit and leaves the flag alone.
  page.setHasUnsavedChanges(false);
  page.copySubscribers(std::vector<std::string>(60, "X"));
  EXPECT_EQ(page.subscriptions().size(), 60u);
  EXPECT_FALSE(page.hasUnsavedChanges());
}

TEST_F(PageTest, EveryLayoutReplacementGivesANewIdAndSetsTheFlag) {
  clock->advance(1234);
  page.setLayoutData("<Layout><w/></Layout>");
  // The id is the page's millisecond count as text, so two replacements within one millisecond
  // share an id, while the flag is raised each time.
  EXPECT_EQ(page.layoutID(), "1234");
  EXPECT_TRUE(page.hasUnsavedChanges());
  page.setHasUnsavedChanges(false);
  page.setLayoutData("<Layout><w/></Layout>");  // same text, same millisecond
  EXPECT_EQ(page.layoutID(), "1234");
  EXPECT_TRUE(page.hasUnsavedChanges());
  clock->advance(1);
  page.setLayoutData("<Layout><w/></Layout>");
  EXPECT_EQ(page.layoutID(), "1235");
  page.setLanguage("Deutsch");
  EXPECT_EQ(page.language(), "Deutsch");
}

TEST_F(PageTest, DoubleBufferReadsTheLastWrite) {
  auto& channel = page.treeDataChannel();
  channel.write(Bytes{'A'});
  channel.write(Bytes{'B', 'B'});
  EXPECT_EQ(channel.read(), (Bytes{'B', 'B'}));
  EXPECT_EQ(channel.read(), (Bytes{'B', 'B'}));  // reading does not consume
  // An empty write counts as a write: it replaces the earlier data and is not skipped.
  channel.write(Bytes{});
  EXPECT_TRUE(channel.read().empty());
  // The three channels are separate.
  page.outputNodesDataChannel().write(Bytes{'O'});
  EXPECT_TRUE(page.overlayNodesDataChannel().read().empty());
  EXPECT_EQ(page.outputNodesDataChannel().read(), Bytes{'O'});
}

TEST_F(PageTest, ResetKeepsTheProjectFileTheNodeListsAndTheNotificationsUnlessAsked) {
  page.setEnabled(true);
  page.setLanguage("Deutsch");
  page.setCurrentPackageID(17);
  page.setLastDataTimeStamp(99);
  page.copySubscribers({"A"});
  page.copyStaticImages({"logo.png"});
  clock->advance(42);
  page.setLayoutData("<Layout><w/></Layout>");
  page.setProjectFile("p.q_p");
  page.setSavingProject(true);
  page.setOpeningProject(true);
  page.pushError("ERR_TRIGGER_ERROR", 1000);
  // Two writes leave old data in both buffers of each channel, so a reset that emptied only one of
  // them could show up in the later reads.
  for (auto* channel : {&page.treeDataChannel(), &page.outputNodesDataChannel(),
                        &page.overlayNodesDataChannel()}) {
    channel->write(Bytes{1});
    channel->write(Bytes{2});  // the back holds the first write now
  }
  clock->advance(8);

  page.reset(false);
  EXPECT_FALSE(page.isEnabled());
  EXPECT_EQ(page.language(), "English");
  EXPECT_EQ(page.currentPackageID(), 0u);
  EXPECT_EQ(page.lastDataTimeStamp(), 0u);
  EXPECT_TRUE(page.subscriptions().empty());
  EXPECT_TRUE(page.getStaticImages().empty());
  EXPECT_EQ(page.layoutData(), "<Layout/>");
  // 42 ms before the layout was set plus 8 after: the reset stamps the default layout with its own
  // time.
  EXPECT_EQ(page.layoutID(), "50");
  EXPECT_FALSE(page.hasUnsavedChanges() || page.isSavingProject() || page.isOpeningProject());
  EXPECT_EQ(page.projectFile(), "p.q_p");
  // The error was pushed at 42 with a lifetime of 1,000, so at 50 only the reset itself could have
  // removed it.
  EXPECT_EQ(listedMessages(), std::vector<std::string>{"ERR_TRIGGER_ERROR"});
  // The tree data goes; the node lists stay until new ones come.
  EXPECT_TRUE(page.treeDataChannel().read().empty());
  EXPECT_EQ(page.outputNodesDataChannel().read(), Bytes{2});
  EXPECT_EQ(page.overlayNodesDataChannel().read(), Bytes{2});
  // Two more writes to each channel show that the buffers still swap properly after the reset,
  // whether it cleared them or not.
  for (auto* channel : {&page.treeDataChannel(), &page.outputNodesDataChannel(),
                        &page.overlayNodesDataChannel()}) {
    channel->write(Bytes{3});
    channel->write(Bytes{4});
    EXPECT_EQ(channel->read(), Bytes{4});
  }

  // The argument decides about the notifications; the project file survives either way.
  page.reset(true);
  EXPECT_TRUE(page.getNotificationList().empty());
  EXPECT_EQ(page.projectFile(), "p.q_p");
}

TEST(UintToString, DecimalWithoutSignOrLeadingZeros) {
  // The last value is the largest 32-bit one, which would come out as -1 if it were treated as
  // signed.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {1000, "1000"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) EXPECT_EQ(WebVisualization::uintToString(c.first), c.second);
}

}  // namespace
