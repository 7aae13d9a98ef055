// The evaluation side reads recorded samples while the command side inserts,
// removes, replaces "filter.xml" and closes the project. Run under
// ThreadSanitizer and AddressSanitizer (scripts/sanitizers.sh).
#include "project/ProjectDeviceDataCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "project/ProjectLifetimeOwner.h"
#include "tests/platform/idata/RecordBitmap.h"

namespace {

TEST(ProjectDeviceDataCollection, ReadsStaySafeWhileTheCommandSideChangesAndClosesTheProject) {
  ProjectLifetimeOwner owner;
  ASSERT_TRUE(owner.newNormalProject());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(owner.getTeachPlus().addData("cam", i, greyRecord(8, 4, static_cast<uint8_t>(i)),
                                             ImagePclType::IMAGE));
  }
  // Fetched before the thread starts, so the reader keeps working on this one list while the
  // project behind it changes and closes.
  std::shared_ptr<DeviceDataCollectionList> collections = owner.filter().getDeviceDataCollectionVector();
  std::vector<uint8_t> filterXml;
  ASSERT_TRUE(owner.getProject()->getFile("filter.xml", filterXml));

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread evaluation([&] {
    auto collection = (*collections)[0];
    // At least 200 reads are made even if the command side is done early. The index runs one past
    // the end on purpose: with 5 records it takes 0 to 5, and 5 has no record. The size may also
    // change between the two calls, so a read without a result is normal.
    for (uint32_t i = 0; !done.load() || i < 200; ++i) {
      const uint32_t size = collection->collectionSize();
      auto sample = collection->getImage(size == 0 ? 0 : i % (size + 1));
      if (sample) reads.fetch_add(1);
      collection->deviceName();
      collection->collectionType();
    }
  });
  for (int round = 0; round < 100; ++round) {
    owner.getTeachPlus().insertData(0, greyRecord(8, 4, 0xEE));
    owner.getTeachPlus().removeData(2);
    // Writing the first filter.xml back replaces the whole record list under the reader.
    if (round % 10 == 0) owner.getProject()->setFile("filter.xml", filterXml);
  }
  // The close comes before done is set, so the reader is still running while the project goes
  // away.
  owner.close();
  done = true;
  evaluation.join();
  EXPECT_GT(reads.load(), 0);
  // The collection outlived the project and still reads its own entry.
  EXPECT_GT((*collections)[0]->collectionSize(), 0u);
  std::vector<uint8_t> bytes;
  // The cast reaches getDataAtIndex, which gives the stored bytes and not a decoded image.
  EXPECT_TRUE(static_cast<ProjectDeviceDataCollection&>(*(*collections)[0]).getDataAtIndex(0, bytes));
}

TEST(ProjectDeviceDataCollection, TypesSizesAndOutOfRangeIndexes) {
  // The list works without a project as long as no record's file is read.
  TeachPlusFilter list(nullptr);
  list.init("img", ImagePclType::IMAGE);
  list.init("pcl", ImagePclType::PCL);
  list.init("none", ImagePclType::UNDEFINED);
  auto collections = list.getDeviceDataCollectionVector();
  ASSERT_EQ(collections->size(), 3u);
  EXPECT_EQ((*collections)[0]->collectionType(), 1);
  EXPECT_EQ((*collections)[1]->collectionType(), 2);
  EXPECT_EQ((*collections)[2]->collectionType(), 0);
  EXPECT_EQ((*collections)[1]->deviceName(), "pcl");
  list.addRecord("img", 0, "img/0000000000.bmp", ImagePclType::IMAGE);
  EXPECT_EQ((*collections)[0]->collectionSize(), 1u);
  // One record was added, so index 1 is the first one past the end.
  EXPECT_FALSE((*collections)[0]->getPcl(1));
  TeachPlusFilter empty(nullptr);
  EXPECT_TRUE(empty.getDeviceDataCollectionVector()->empty());
}

}  // namespace
