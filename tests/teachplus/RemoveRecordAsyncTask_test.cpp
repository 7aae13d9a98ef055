/*
 * Runs the removal task on a small project and reads back which records survive. The task works on
 * its own thread from construction on and is joined when it goes out of scope, so results are read
 * only after that.
 */
#include "teachplus/RemoveRecordAsyncTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


void addRecords(GuardedProjectOwner& owner, int count) {
  ProjectOwnerLock o(owner);
  ASSERT_TRUE(o->newNormalProject());
  TeachPlusProjectInterface records = o->getTeachPlus();
  records.init("cam", ImagePclType::IMAGE);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(records.addData("cam", i, std::vector<uint8_t>(4, static_cast<uint8_t>(i)),
                                ImagePclType::IMAGE));
  }
}

// The file numbers of the records left: ids are renumbered, file names stay.
std::vector<int32_t> kept(GuardedProjectOwner& owner) {
  ProjectOwnerLock o(owner);
  std::vector<int32_t> out;
  for (const auto& device : o->filter().devices()) {
    for (const auto& record : device.records) {
      // The number follows the slash, and stoi stops at the first character that is not a digit.
      out.push_back(std::stoi(record.fileName.substr(record.fileName.find('/') + 1)));
    }
  }
  return out;
}

// Ids are renumbered after a removal: with "0101", taking record 1 first would move record 3 to id
// 2, while going from the end leaves files 0 and 2.
TEST(RemoveRecordAsyncTask, RemovesTheMarkedRecordsFromTheEnd) {
  const struct {
    const char* flags;
    int32_t marked;
    std::vector<int32_t> kept;
  } cases[] = {
      {"0101", 2, {0, 2}},
      {"0000", 0, {0, 1, 2, 3}},
      {"1111", 4, {}},
      {"0x1", 1, {0, 1, 3}},  // only "1" marks a record
      {"000001", 1, {0, 1, 2, 3}},  // a mark beyond the records removes nothing
  };
  for (const auto& c : cases) {
    GuardedProjectOwner owner;
    addRecords(owner, 4);
    {
      RemoveRecordAsyncTask task(c.flags, owner);
      EXPECT_EQ(RemoveRecordAsyncTask::last(), &task);
      // Only an upper bound holds here, as the thread may already have removed some.
      EXPECT_LE(task.getRemaining(), c.marked);
    }  // joined
    EXPECT_EQ(kept(owner), c.kept) << c.flags;
    EXPECT_EQ(RemoveRecordAsyncTask::last(), nullptr);
  }
}

TEST(RemoveRecordAsyncTask, AClosedProjectEndsTheRemovalWithoutTouchingIt) {
  GuardedProjectOwner owner;
  addRecords(owner, 3);
  ProjectOwnerLock(owner)->close();
  RemoveRecordAsyncTask task("111", owner);
  // A task that kept its count after finding the project closed would spin here forever.
  while (task.getRemaining() > 0) {
  }
  EXPECT_EQ(task.getRemaining(), 0);
}

}  // namespace
