// A save onto a read-only file system needs a mount of its own: the one test
// of the environment file that keeps the user and mount namespace.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <string>

#include "runtime/DeviceState.h"
#include "tests/MessageQueue/CapturedLog.h"
#include "tests/environment/EnvironmentFolder.h"
#include "tests/utils/FakeRoots.h"

namespace {

class EnvironmentXmlReadOnly : public EnvironmentFolder {
 protected:
  void TearDown() override {
    ::umount2(folder.c_str(), MNT_DETACH);
    EnvironmentFolder::TearDown();
  }
};

}  // namespace

TEST_F(EnvironmentXmlReadOnly, AFailedSaveIsAnErrorAndAWarning) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  ASSERT_TRUE(fake_roots::mountTmpfs(folder.c_str()));
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  resetDeviceStates();
  CapturedLog log;
  EXPECT_FALSE(env.saveEnvToXml(file.string(), E_ENV_SAVE_ALL));
  const std::string text = log.text();
  EXPECT_NE(text.find("Error: Could not write file:( " + file.string() + " ) ("), std::string::npos)
      << text;
  EXPECT_NE(text.find("Read-only file system"), std::string::npos) << text;
  EXPECT_NE(text.find("State: Warning (environment not saved to " + file.string() + ")"),
            std::string::npos);
  EXPECT_EQ(text.find("Wrote file"), std::string::npos);
  EXPECT_EQ(g_stDeviceState.load(), DEVICE_STATE_WARNING);
  resetDeviceStates();
  ::umount2(folder.c_str(), MNT_DETACH);
}
