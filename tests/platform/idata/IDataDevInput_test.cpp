/*
 * Covers the input device node: finding it in a tree, its process-wide wait flag, its call
 * counters, the chunk mappings it keeps for nodes below it, and the images it produces from a
 * scripted sensor. The frame test runs the whole path: a script file named in the environment
 * feeds a device manager, the manager is registered with IData, and each vRun of the node leaves
 * an image that is compared byte by byte.
 */
#include "platform/idata/IDataDevInput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/device/Manager.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataModApplication.h"

namespace {

TEST(IDataDevInput, IsFoundWhereverItSitsInTheTree) {
  EXPECT_EQ(HelpersIData::poGetModInputDevice(nullptr), nullptr);
  IDataModApplication root;
  EXPECT_EQ(HelpersIData::poGetModInputDevice(&root), nullptr);
  auto* module = new IDataMod("Module Acquisition");
  root.vAppendChild(module);
  IData* created = IData::poCreateIData("IDataDevInput");
  ASSERT_NE(dynamic_cast<IDataDevInput*>(created), nullptr);
  module->vAppendChild(created);
  module->vAppendChild(new IDataDevInput("Second Input"));
  // Of two input devices under the same module, the one appended first is returned.
  EXPECT_EQ(HelpersIData::poGetModInputDevice(&root), created);
}

TEST(IDataDevInput, TheLongWaitIsOneProcessWideFlag) {
  EXPECT_FALSE(IDataDevInput::getDoLongWaitOnce());
  IDataDevInput::setDoLongWaitOnce(true);
  EXPECT_TRUE(IDataDevInput::getDoLongWaitOnce());
  // Put back by hand, since the flag is static and would carry over into later tests.
  IDataDevInput::setDoLongWaitOnce(false);
}

TEST(IDataDevInput, CountsWhatItIsAskedFor) {
  IDataDevInput input;
  EXPECT_EQ(input.nUpdateDevice(true), 0);
  input.refreshIDataDeviceIdentifiers();
  input.refreshIDataDeviceIdentifiers();
  EXPECT_EQ(input.u64Updates(), 1u);
  EXPECT_EQ(input.u64IdentifierRefreshes(), 2u);
  EXPECT_EQ(input.u32GetBusy(), 0u);
}

// A mapping follows its node by path: a node renamed or removed drops out, one
// outside the device is never mapped.
TEST(IDataDevInput, ChunkMappingsKeepTheirOrderAndFollowTheirNodes) {
  IDataModApplication root;
  auto* input = new IDataDevInput();
  root.vAppendChild(input);
  auto* controller = new IDataMod("Chunk Controller");
  input->vAppendChild(controller);
  auto* exposure = new IDataBasicInt("Chunk Exposure", E_IO_TYPE_INPUT, 100);
  auto* width = new IDataBasicInt("Chunk Width", E_IO_TYPE_INPUT, 64);
  auto* gain = new IDataBasicInt("Chunk Gain", E_IO_TYPE_INPUT, 3);
  controller->vAppendChild(exposure);
  controller->vAppendChild(width);
  controller->vAppendChild(gain);
  auto* outside = new IDataBasicInt("Outside");
  root.vAppendChild(outside);

  // Mapped in the order gain, exposure, width, although the tree holds exposure, width, gain. The
  // checks below can thus tell mapping order from tree order.
  EXPECT_TRUE(input->bAddChunkMapping(*gain, Backup::State(2)));
  EXPECT_TRUE(input->bAddChunkMapping(*exposure, Backup::State(1)));
  EXPECT_TRUE(input->bAddChunkMapping(*width, Backup::State(0)));
  EXPECT_FALSE(input->bAddChunkMapping(*outside, Backup::State(1)));
  // The device itself is refused as well; a mapped node has to lie beneath it.
  EXPECT_FALSE(input->bAddChunkMapping(*input, Backup::State(1)));

  std::vector<ChunkMapping> mappings = input->getChunkMappings();
  ASSERT_EQ(mappings.size(), 3u);
  EXPECT_EQ(mappings[0].node, gain);
  EXPECT_EQ(mappings[0].state.getAccessMode(), 2);
  EXPECT_EQ(mappings[1].node, exposure);
  EXPECT_EQ(mappings[2].state.getAccessMode(), 0);

  // The node pointers in the list fetched above are stale from here on, so the list must be
  // fetched again. Of three mappings, the deleted gain and the renamed width drop out.
  delete gain;
  width->oSetDescription("Chunk Height");
  mappings = input->getChunkMappings();
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0].node, exposure);
}

// The scripted sensor's frames: byte (x, y, channel) of frame f is
// x + 2 y + 7 f + 60 channel, modulo 256, for grey and colour shapes alike.
TEST(IDataDevInput, ScriptedFramesAreTheMovingGradient) {
  struct Shape {
    int format;
    int bytesPerPixel;
  };
  const Shape shapes[] = {{1, 1}, {2, 4}};
  for (const Shape& shape : shapes) {
    // mkstemp writes the final name into this array, so it must be writable and start afresh for
    // each shape.
    char path[] = "/tmp/sensor-script-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << "sample 37 5 " << shape.format << "\nlevel gradient\n";
    ::setenv("OMBREL_SENSOR_SCRIPT", path, 1);
    {
      // Built after the variable is set and before the input device, so that the device, declared
      // later, is destroyed first.
      Device::Manager manager{Env::real()};
      IData::setDeviceManager(manager);
      IDataDevInput input("Device Input");
      for (uint64_t frame = 1; frame <= 3; ++frame) {
        input.vRun(IData::kRunModeNormal);
        auto* image = dynamic_cast<IDataImage*>(input.data());
        ASSERT_NE(image, nullptr);
        const IDataImageChannel* channel = image->poIterateImageChannelChilds(nullptr);
        ASSERT_NE(channel, nullptr);
        const std::vector<uint8_t>& p = channel->pixels();
        // Rows are packed without padding: 37 * 5 gives 185 bytes for the first shape and 740 for
        // the second.
        ASSERT_EQ(p.size(), 37u * 5u * shape.bytesPerPixel);
        size_t wrong = 0;
        for (size_t y = 0; y < 5; ++y) {
          for (size_t x = 0; x < 37; ++x) {
            for (size_t c = 0; c < static_cast<size_t>(shape.bytesPerPixel); ++c) {
              // The frame number starts at 1. The largest sum reached is 36 + 2 * 4 + 7 * 3 + 60 *
              // 3 = 245.
              const uint8_t expected = static_cast<uint8_t>(x + 2 * y + 7 * frame + 60 * c);
              // Mismatches are counted, so a bad frame gives one message instead of hundreds.
              wrong += p[(y * 37 + x) * shape.bytesPerPixel + c] != expected;
            }
          }
        }
        EXPECT_EQ(wrong, 0u) << "format " << shape.format << " frame " << frame;
      }
    }
    // The manager ended with the scope above; the static pointer must not lead later code to it.
    IData::m_manager = nullptr;
    ::unsetenv("OMBREL_SENSOR_SCRIPT");
    ::unlink(path);
  }
}

}  // namespace
