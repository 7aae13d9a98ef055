#include "platform/device/InputDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/Manager.h"

namespace {

// A source that counts its reads and gives an image of its current level.
class Source : public Device::PlaybackSource {
 public:
  Device::Frame selectedSample() override {
    ++reads;
    Device::Frame frame;
    if (level < 0) return frame;
    auto image = std::make_shared<Device::Image>();
    image->width = 1;
    image->height = 1;
    image->bytesPerPixel = 1;
    image->pixels = {static_cast<uint8_t>(level)};
    frame.image = image;
    return frame;
  }
  int level = 0;
  int reads = 0;
};

TEST(InputDevices, ADeviceGoesWithItsLastUserUnlessMarkedForKeeping) {
  auto devices = std::make_shared<Device::InputDevices>();
  EXPECT_EQ(devices->use("", true), nullptr);
  EXPECT_EQ(devices->use("cam-1", false), nullptr);  // none to take up
  auto first = devices->use("cam-1", true);
  auto second = devices->use("cam-1", false);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(&first->device(), &second->device());
  auto other = devices->use("cam-2", true);
  first.reset();
  EXPECT_EQ(devices->identifiers(), (std::vector<std::string>{"cam-1", "cam-2"}));
  second.reset();
  EXPECT_EQ(devices->identifiers(), std::vector<std::string>{"cam-2"});

  // A project change: both stay while the old users go; the one not taken up
  // again goes at the end.
  auto used = devices->use("cam-1", true);
  const Device::InputDevice* kept = &used->device();
  devices->markFreeDevicesForKeeping();
  used.reset();
  other.reset();
  EXPECT_EQ(devices->identifiers(), (std::vector<std::string>{"cam-2", "cam-1"}));
  auto again = devices->use("cam-1", false);
  ASSERT_TRUE(again);
  EXPECT_EQ(&again->device(), kept);
  devices->deleteFreeDevices();
  EXPECT_EQ(devices->identifiers(), std::vector<std::string>{"cam-1"});
  // The marks are gone with the change.
  again.reset();
  EXPECT_TRUE(devices->identifiers().empty());
}

TEST(InputDevices, AUseOutlivingTheRegistryIsHarmless) {
  std::unique_ptr<Device::DeviceUse> use;
  {
    auto devices = std::make_shared<Device::InputDevices>();
    use = devices->use("cam-1", true);
  }
  EXPECT_EQ(use->device().identifier(), "cam-1");
}

TEST(InputDevices, AFastStepDeliversEachSourcesSelectedSample) {
  Device::Manager manager{Env::real()};
  auto withSource = manager.inputDevices().use("cam-1", true);
  auto withoutSource = manager.inputDevices().use("cam-2", true);
  auto source = std::make_shared<Source>();
  withSource->device().setSource(source);
  for (int level : {9, 4}) {
    source->level = level;
    EXPECT_EQ(manager.stepDevicesFastMode(), Device::StepCodes::kNewData);
    ASSERT_TRUE(withSource->device().delivered().image);
    EXPECT_EQ(withSource->device().delivered().image->pixels[0], level);
  }
  EXPECT_EQ(source->reads, 2);
  EXPECT_TRUE(withoutSource->device().delivered().empty());
  // A record that cannot be read leaves the device holding nothing, not the last sample.
  source->level = -1;
  manager.stepDevicesFastMode();
  EXPECT_TRUE(withSource->device().delivered().empty());
  EXPECT_EQ(withSource->device().u64Deliveries(), 3u);
  withSource->device().setSource(nullptr);
  manager.stepDevicesFastMode();
  EXPECT_EQ(source->reads, 3);
}

}  // namespace
