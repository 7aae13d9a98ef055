#include "plugin/StreamDataProvider.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "plugin/ScanContainers.h"
#include "tests/plugin/support/FakeDriver.h"
#include "tests/plugin/support/FrameBuilder.h"
#include "tests/plugin/support/LogCapture.h"

namespace {

using namespace kestrel_test;

Bytes smallFrame(uint16_t pictureCounter) {
  LinearFrame f;
  f.pictureCounter = pictureCounter;
  f.columns = 16;
  return linearFrame(f);
}

class StreamDataProviderTest : public ::testing::Test {
protected:
  // A ring whose slot k holds the frame of picture 100 + k; opened at `writeIndex`.
  void open(uint32_t slots, uint32_t frameSize = 4096, uint32_t writeIndex = 0, bool debug = false) {
    m_stream.reset();
    m_reader.reset();
    m_driver.reset();  // before the next one: it takes its description along
    m_driver = std::make_unique<FakeDriver>(slots, frameSize);
    for (uint32_t k = 0; k < slots; ++k) m_driver->putFrame(k, smallFrame(static_cast<uint16_t>(100 + k)));
    m_driver->setWriteIndex(writeIndex);
    m_reader = std::make_unique<Device::IoctlReader>(debug);
    ASSERT_TRUE(m_reader->openDevice());
    m_stream = std::make_unique<Device::StreamDataProvider>(*m_reader, debug);
    ASSERT_TRUE(m_stream->initSharedMemory());
    m_stream->initDecoders();
  }
  int picture() const { return m_stream->decodedScan()->pictureCounter; }

  LogCapture m_log;
  std::unique_ptr<FakeDriver> m_driver;
  std::unique_ptr<Device::IoctlReader> m_reader;
  std::unique_ptr<Device::StreamDataProvider> m_stream;
};

// One pending: the newest; 2 to 30: the oldest unread; more: the newest, the rest dropped.
TEST_F(StreamDataProviderTest, FrameSelection) {
  const struct {
    uint32_t slots, last, writeIndex;
    int slotRead;  // -1: none
    uint32_t lastAfter;
  } cases[] = {
      {8, 6, 6, -1, 6},    // nothing new
      {8, 6, 7, 6, 7},     // one pending
      {8, 6, 1, 6, 7},     // three pending across the wrap
      {40, 0, 2, 0, 1},    // two pending
      {40, 0, 30, 0, 1},   // thirty pending
      {40, 0, 31, 30, 31}, // thirty-one: the newest only
      {40, 5, 4, 3, 4},    // thirty-nine behind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, last " << c.last << ", write index " << c.writeIndex);
    open(c.slots, 4096, c.last);
    ASSERT_EQ(m_stream->lastWriteIndex(), c.last);
    m_driver->setWriteIndex(c.writeIndex);
    EXPECT_EQ(m_stream->readScan(), c.slotRead >= 0);
    if (c.slotRead >= 0) {
      EXPECT_EQ(picture(), 100 + c.slotRead);
    }
    EXPECT_EQ(m_stream->lastWriteIndex(), c.lastAfter);
  }
}

TEST_F(StreamDataProviderTest, PendingFramesAreReadOneByOneInOrder) {
  open(8, 4096, 0);
  m_driver->setWriteIndex(4);
  for (int expected : {100, 101, 102, 103}) {
    ASSERT_TRUE(m_stream->readScan());
    EXPECT_EQ(picture(), expected);
  }
  EXPECT_FALSE(m_stream->readScan());
  const uint8_t* current = m_stream->currentScan();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(Device::loadLE<uint32_t>(current), static_cast<uint32_t>(Device::MAIN_CONTAINER_ID));
  EXPECT_EQ(Device::loadLE<uint16_t>(current + 16), 103);  // GENERAL_DATA's picture counter
}

TEST_F(StreamDataProviderTest, ARejectedFrameIsSkipped) {
  open(8, 4096, 0);
  m_driver->putFrame(1, rawFrame(7, 64));
  m_driver->putFrame(2, FrameBuilder().general(8).container(Device::CAMERA_DATA_ONE_CHANNEL_ID, Bytes(8)).crc().build());
  m_driver->setWriteIndex(4);
  EXPECT_TRUE(m_stream->readScan());
  EXPECT_FALSE(m_stream->readScan());
  EXPECT_TRUE(m_log.contains("software linearization is not supported!"));
  EXPECT_FALSE(m_stream->readScan());
  EXPECT_TRUE(m_log.contains("[2] Frame rejected by the decoder (-22)"));
  EXPECT_TRUE(m_stream->readScan());
  EXPECT_EQ(picture(), 103);
}

TEST_F(StreamDataProviderTest, TheFrameOffsetIsLearnedAndForgotten) {
  open(8, 4096, 0);
  const struct {
    uint32_t offset;
    bool found;
    int32_t learned;
  } frames[] = {
      {12, true, 12},  // learned
      {12, true, 12},  // found at the learned offset
      {20, true, 0},   // further behind: found, and the offset is cleared
      {12, true, 12},  // learned again
      {0, false, 0},   // moved to the slot start: missed once, searched from the start next time
      {0, true, 0},
  };
  uint32_t slot = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(slot);
    m_driver->putFrame(slot, smallFrame(static_cast<uint16_t>(200 + slot)), f.offset);
    m_driver->setWriteIndex(slot + 1);
    EXPECT_EQ(m_stream->readScan(), f.found);
    if (f.found) {
      EXPECT_EQ(picture(), static_cast<int>(200 + slot));
    }
    EXPECT_EQ(m_stream->idOffset(), f.learned);
    ++slot;
  }
}

TEST_F(StreamDataProviderTest, FindOffsetIdSearchesTheWholeRange) {
  const uint8_t id[] = {0xFF, 0x01, 0x1A, 0x02};
  Bytes data(64, 0);
  for (size_t at : {size_t(0), size_t(31), size_t(60)}) {
    SCOPED_TRACE(at);
    std::fill(data.begin(), data.end(), 0);
    std::copy(id, id + 4, data.begin() + static_cast<long>(at));
    EXPECT_EQ(Device::StreamDataProvider::findOffsetID(data.data(), data.size(), id, 4), data.data() + at);
    // Cut one byte short of the match: gone.
    EXPECT_EQ(Device::StreamDataProvider::findOffsetID(data.data(), at + 3, id, 4), nullptr);
  }
  EXPECT_EQ(Device::StreamDataProvider::findOffsetID(data.data(), 3, id, 4), nullptr);
}

TEST_F(StreamDataProviderTest, AnIdAtTheEndOfTheSlotIsFoundButNotReadPastIt) {
  // The last slot: its end is the end of the mapping, behind which nothing is readable.
  open(4, 4096, 3);
  m_driver->putFrame(3, Bytes());
  m_driver->putBytes(4 * 4096 - 4, {0xFF, 0x01, 0x1A, 0x02});
  FPGA_USER_PARAMS_t params{};
  params.bufferCount = 4;
  params.frameSize = 4096;
  params.writeIndex = 0;  // the slot before it: 3
  const uint8_t* match = m_stream->findDataInBuff(params);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(Device::loadLE<uint32_t>(match), static_cast<uint32_t>(Device::MAIN_CONTAINER_ID));

  m_driver->setWriteIndex(0);
  EXPECT_FALSE(m_stream->readScan());
  EXPECT_TRUE(m_log.contains("[3] Frame header cut by the end of its slot (4 bytes left)"));
}

TEST_F(StreamDataProviderTest, AFrameLongerThanItsSlotIsRefused) {
  open(4, 4096, 3);
  Bytes frame = smallFrame(1);
  const uint32_t claimed = 3 * 4096;  // a header that claims the neighbours too
  std::memcpy(frame.data() + 4, &claimed, 4);
  m_driver->putFrame(3, frame, 16);
  m_driver->setWriteIndex(0);
  EXPECT_FALSE(m_stream->readScan());
  EXPECT_TRUE(m_log.contains("[3] Frame of 12288 bytes reaches beyond its slot (4080 bytes left)"));
}

TEST_F(StreamDataProviderTest, ABadRingGeometryIsRefused) {
  const struct {
    const char* key;
    uint64_t value;
  } cases[] = {
      {"slots", 0}, {"frame_size", 0}, {"write_index", 8}, {"write_index", 4000000000u},
      {"slots", 9},  // nine slots do not fit the mapping of eight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
    open(8, 4096, 0);
    m_log.clear();
    m_driver->set(c.key, c.value);
    EXPECT_FALSE(m_stream->readScan());
    EXPECT_TRUE(m_log.contains("Driver: bad ring geometry"));
  }
}

TEST_F(StreamDataProviderTest, MappingNeedsAReadyDriverAndAUsableRing) {
  const struct {
    const char* key;
    const char* value;
    const char* logText;
  } cases[] = {
      {"mem", "absent", "Couldn't open /dev/mem (2): No such file or directory"},
      {"magic", "59", "Driver: failed get user params"},
      {"phys", "0", "Driver: no SHM physical address"},
      {"slots", "0", "Driver: bad ring geometry"},
      {"shm_size", "4095", "Driver: bad ring geometry"},
      {"phys", "0x10000010", "Mmap SHM buffer failed (22): Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logText);
    FakeDriver driver(8, 4096);
    driver.set(c.key, c.value);
    Device::IoctlReader reader(false);
    ASSERT_TRUE(reader.openDevice());
    Device::StreamDataProvider stream(reader, false);
    m_log.clear();
    EXPECT_FALSE(stream.initSharedMemory());
    EXPECT_FALSE(stream.isMapped());
    EXPECT_FALSE(stream.readScan());
    EXPECT_TRUE(m_log.contains(c.logText));
  }
}

TEST_F(StreamDataProviderTest, TheRingIsMappedOnce) {
  open(8);
  EXPECT_FALSE(m_stream->initSharedMemory());
  m_stream->freeSharedMemory();
  EXPECT_FALSE(m_stream->isMapped());
  EXPECT_EQ(m_stream->currentScan(), nullptr);
  EXPECT_FALSE(m_stream->readScan());
  EXPECT_TRUE(m_stream->initSharedMemory());
}

TEST_F(StreamDataProviderTest, DebugModeTracesTheSearch) {
  open(8, 4096, 0, true);
  m_driver->setWriteIndex(1);
  ASSERT_TRUE(m_stream->readScan());
  EXPECT_TRUE(m_log.contains("### Buf [0] from 8, fs 4096 ###"));
  EXPECT_TRUE(m_log.contains("Mmap sucessful!"));
}

// The driver rewrites the data container's size word of the last slot all
// the time, between the size it had when checked and one far past the ring,
// while frames are read: the frame is decoded from one copy of it, so no read
// reaches the ring's guard page, the hollow frame is refused every time and
// the good frame beside it is taken every time.
TEST_F(StreamDataProviderTest, ASlotRewrittenWhileDecodedIsReadOnce) {
  open(2, 4096, 1);
  size_t sizeWordAt = 0;
  const Bytes hollow = hollowLinearFrame(&sizeWordAt);
  m_driver->putFrame(1, hollow);  // its declared samples would reach far past the ring's end

  const int fd = ::open((m_driver->dir() + "/ring.bin").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapped = ::mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  volatile uint32_t* sizeWord =
      reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(mapped) + 4096 + sizeWordAt);
  ASSERT_EQ(*sizeWord, 8u + 48u);

  std::atomic<bool> stop{false};
  std::atomic<long> rewrites{0};
  std::thread driver([&] {
    for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      *sizeWord = i % 2 ? 0x00FFFFF0u : 8u + 48u;
      rewrites.fetch_add(1, std::memory_order_relaxed);
    }
  });
  int hollowTaken = 0, goodTaken = 0;
  for (int i = 0; i < 300; ++i) {
    m_driver->setWriteIndex(0);  // the newest is slot 1: the hollow frame
    hollowTaken += m_stream->readScan();
    m_driver->setWriteIndex(1);  // slot 0: a good frame
    goodTaken += m_stream->readScan();
  }
  stop = true;
  driver.join();
  ::munmap(mapped, 2 * 4096);
  EXPECT_GT(rewrites.load(), 300);
  EXPECT_EQ(hollowTaken, 0);
  EXPECT_EQ(goodTaken, 300);
  EXPECT_EQ(m_log.count("Frame rejected by the decoder (-22)"), 300u);
}

}  // namespace
