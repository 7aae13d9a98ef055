/*
 * Runs a digital I/O device on a scripted sensor with an empty script path and checks that the
 * device's properties and the sensor's lines follow each other. A transfer takes two steps: the
 * property gets its hint, and for a write its value, then notifyThis makes the device act. The
 * line chosen through the selector decides which sensor line later mode and status transfers
 * touch.
 */
#include "platform/device/DigitalIoDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/device/DevicePropertiesUtils.h"
#include "platform/device/DeviceSet.h"
#include "platform/device/PropertyEnum.h"

namespace {

using Device::Feature;
using Device::PropertyEnum;

struct Fixture {
  // The members are built in declaration order, so sensor must stay declared before device, which
  // takes it in its constructor.
  Fixture() : sensor(std::make_shared<Device::ScriptedSensor>("")), device(sensor) {
    Device::FeatureCategory* io = device.findCategory("DigitalIOControl");
    selector = io->findFeature("LineSelector");
    mode = io->findFeature("LineMode");
    status = io->findFeature("LineStatus");
  }
  void select(int line) {
    // Works on a copy of the enumeration, which keeps its enumerators while the current one moves.
    PropertyEnum value = *selector->valueProperty().value<PropertyEnum>();
    value.select(line);
    selector->valueProperty().set(value, "");
    Device::Utils::setRwHint(*selector, Device::Utils::kRwHintWrite);
    // Observers run inside this call, so value and hint must both be in place before it.
    selector->valueProperty().notifyThis();
  }
  void read(Feature* feature) {
    Device::Utils::setRwHint(*feature, Device::Utils::kRwHintRead);
    feature->valueProperty().notifyThis();
  }
  std::shared_ptr<Device::ScriptedSensor> sensor;
  Device::DigitalIoDevice device;
  Feature* selector;
  Feature* mode;
  Feature* status;
};

TEST(DigitalIoDevice, OffersTheFourLinesAndItsFeatures) {
  Fixture f;
  ASSERT_NE(f.selector, nullptr);
  ASSERT_NE(f.mode, nullptr);
  ASSERT_NE(f.status, nullptr);
  const PropertyEnum* lines = f.selector->valueProperty().value<PropertyEnum>();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->enumerators().size(), 4u);
  EXPECT_EQ(lines->enumerators()[3].value, 3);
  EXPECT_EQ(f.device.findCategory("Other"), nullptr);
}

TEST(DigitalIoDevice, ReadsTheSelectedLine) {
  Fixture f;
  f.sensor->setIoLine(2, {true, true});
  f.select(2);
  f.read(f.mode);
  f.read(f.status);
  EXPECT_EQ(f.mode->valueProperty().value<PropertyEnum>()->current().value, 1);
  EXPECT_TRUE(*f.status->valueProperty().value<bool>());
  f.select(1);
  f.read(f.mode);
  f.read(f.status);
  EXPECT_EQ(f.mode->valueProperty().value<PropertyEnum>()->current().value, 0);
  EXPECT_FALSE(*f.status->valueProperty().value<bool>());
}

TEST(DigitalIoDevice, WritesModeAndLevelToTheSelectedLine) {
  Fixture f;
  f.select(3);
  PropertyEnum output = *f.mode->valueProperty().value<PropertyEnum>();
  output.select(1);
  f.mode->valueProperty().set(output, "");
  Device::Utils::setRwHint(*f.mode, Device::Utils::kRwHintWrite);
  f.mode->valueProperty().notifyThis();
  f.status->valueProperty().set(true, "");
  Device::Utils::setRwHint(*f.status, Device::Utils::kRwHintWrite);
  f.status->valueProperty().notifyThis();
  EXPECT_TRUE(f.sensor->ioLine(3).output);
  EXPECT_TRUE(f.sensor->ioLine(3).level);
  // A write that went to the first line regardless of the selector would show here.
  EXPECT_FALSE(f.sensor->ioLine(0).output);
}

TEST(DeviceSet, StartsWithTheScriptedDevice) {
  Device::DeviceSet devices;
  EXPECT_EQ(devices.size(), 1u);
  devices.clear();
  EXPECT_EQ(devices.size(), 0u);
}

}  // namespace
