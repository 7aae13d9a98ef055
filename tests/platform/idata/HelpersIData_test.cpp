/*
 * Exercises the tree helpers that forward a trigger to the sensor and that find an OCR font by
 * path and append it to a byte buffer. A trigger needs four things at once: an input device in the
 * tree, a name that fits it, a sensor behind the device manager and permission to connect. The
 * manager is not an argument of the helper, so a ScriptedManager must be alive when the trigger is
 * sent. The font tests work on the default tree and parse the saved bytes again to check their
 * content.
 */
#include "platform/idata/HelpersIData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataOcrFont.h"
#include "tests/platform/device/ScriptedManager.h"

namespace {

constexpr const char* kOcr = "Module Application.Module OCR";

struct TriggerCase {
  const char* name;
  const char* device;  // the NAME of the trigger
  bool withInput;      // the tree has an input device
  const char* script;  // null: the process has no sensor script
  bool connect;        // the process connects to devices
  int result;
};

class DeviceTrigger : public testing::TestWithParam<TriggerCase> {
 protected:
  // The connect flag is static and one case clears it; without this, tests run later in the same
  // process would start disconnected.
  void TearDown() override { IData::setConnectToDevice(true); }
};

// A trigger the sensor takes makes the next step deliver data; one it does not
// take leaves the sensor as it was.
TEST_P(DeviceTrigger, ReachesTheSensorOnlyWhenOneIsThere) {
  const TriggerCase& c = GetParam();
  ScriptedManager sensor(c.script);
  Device::Manager& manager = sensor.manager();
  IData::setConnectToDevice(c.connect);
  std::unique_ptr<IData> root(c.withInput ? DefaultTree::poBuild() : new IDataModApplication());
  EXPECT_EQ(HelpersIData::deviceTrigger(root.get(), c.device, "FrameStart"), c.result);
  // The step checks the trigger by its effect and not just by the returned number. The same script
  // yields kIdle when the name does not match, so the data comes from the trigger and not from the
  // script alone.
  EXPECT_EQ(manager.stepDevices(), c.result != 0 ? Device::StepCodes::kNewData
                                                 : Device::StepCodes::kIdle);
}

// Each refused case differs from the first one in a single field, so a failure points at one
// condition. An empty name selects the input device without comparing names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTrigger,
    testing::Values(
        TriggerCase{"TheFirstInputDevice", "", true, "period 1\nthen idle\n", true, 1},
        TriggerCase{"TheNamedInputDevice", "Device Input", true, "period 1\nthen idle\n", true, 1},
        TriggerCase{"AnotherName", "Camera 2", true, "period 1\nthen idle\n", true, 0},
        TriggerCase{"NoInputDevice", "", false, "period 1\nthen idle\n", true, 0},
        TriggerCase{"NoSensor", "", true, nullptr, true, 0},
        TriggerCase{"NotConnectingToDevices", "", true, "period 1\nthen idle\n", false, 0}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

TEST(HelpersIData, ALostSensorTakesNoTrigger) {
  auto sensor = std::make_unique<ScriptedManager>("period 1\nsteps lost\nthen idle\n");
  Device::Manager& manager = sensor->manager();
  std::unique_ptr<IData> root(DefaultTree::poBuild());
  // This step must precede the triggers: it is where the script loses the sensor.
  EXPECT_EQ(manager.stepDevices(), Device::StepCodes::kLost);
  EXPECT_EQ(HelpersIData::deviceTrigger(root.get(), "", ""), 0);
  EXPECT_EQ(HelpersIData::deviceTrigger(nullptr, "", ""), 0);
  // The tree still has its input device here, so the 0 below comes from the absent manager.
  sensor.reset();  // no device manager
  EXPECT_EQ(HelpersIData::deviceTrigger(root.get(), "", ""), 0);
}

// The default tree's font: the ten digits, five by seven, ink 255 on 0.
TEST(HelpersIData, TheFontOfTheOcrModuleIsSavedAsAFontFile) {
  std::unique_ptr<IData> root(DefaultTree::poBuild());
  // Two marker bytes go in first, so a save that clears the buffer is caught. The font therefore
  // starts at offset 2.
  std::vector<uint8_t> bytes = {1, 2};
  ASSERT_TRUE(HelpersIData::saveOcrFontBinaryToMemory(root.get(), kOcr, bytes));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 1);  // appended
  IDataOcrFont::Glyphs glyphs;
  ASSERT_TRUE(IDataOcrFont::bParse(bytes.data() + 2, bytes.size() - 2, glyphs));
  ASSERT_EQ(glyphs.size(), 10u);
  for (const auto& [code, glyph] : glyphs) {
    EXPECT_TRUE(code >= '0' && code <= '9') << code;
    EXPECT_EQ(glyph.width, 5);
    EXPECT_EQ(glyph.height, 7);
    for (uint8_t p : glyph.pixels) EXPECT_TRUE(p == 0 || p == 255);
  }
  EXPECT_NE(glyphs.at('0').pixels, glyphs.at('8').pixels);

  // The font node itself names the same font.
  std::vector<uint8_t> direct;
  // The buffer starts empty this time, so the result must equal the earlier one from offset 2 on.
  ASSERT_TRUE(HelpersIData::saveOcrFontBinaryToMemory(root.get(), std::string(kOcr) + ".Font",
                                                      direct));
  EXPECT_EQ(direct, std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
}

TEST(HelpersIData, NoFontWithoutAnOcrModuleAtThePath) {
  std::unique_ptr<IData> root(DefaultTree::poBuild());
  // In order: a node that is no OCR module, a name that does not exist, the root itself and the
  // empty path.
  for (const char* path : {"Module Application.Run Counter", "Module Application.No Such",
                           "Module Application", ""}) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(HelpersIData::saveOcrFontBinaryToMemory(root.get(), path, bytes)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
    EXPECT_EQ(HelpersIData::poGetOcrFont(root.get(), path), nullptr) << path;
  }
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(HelpersIData::saveOcrFontBinaryToMemory(nullptr, kOcr, bytes));
  // The helper returns the tree's own node, not a copy, so deleting it takes the font out of the
  // module. The module is still found at its path, yet the save has to fail.
  delete HelpersIData::poGetOcrFont(root.get(), std::string(kOcr) + ".Font");  // removed
  EXPECT_FALSE(HelpersIData::saveOcrFontBinaryToMemory(root.get(), kOcr, bytes));
}

}  // namespace
