/*
 * Exercises the variable store in memory and the lock around it. An environment keeps a map of
 * entries and a separate key index that gives their order, and the calls differ in which of the
 * two they touch. Setting by name checks the value and never creates a variable, whereas the entry
 * calls can add or replace one.
 */
#include "environment/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "tests/MessageQueue/CapturedLog.h"

namespace {

class Store : public testing::Test {
 protected:
  void SetUp() override { EnvironmentFactory().createEnvironment("smart-lumtrak", env); }
  cEnvironment env;
};

TEST_F(Store, UnknownKeysAreLoggedAndNotCreated) {
  CapturedLog log;
  EXPECT_EQ(env.getObjectByName("Display_Mode"), nullptr);
  EXPECT_EQ(env.getValueByName("Display_Mode"), "");
  EXPECT_FALSE(env.setValue("Display_Mode", "Text"));
  EXPECT_FALSE(env.setVisible("Display_Mode", true));
  EXPECT_EQ(env.getEntries().count("Display_Mode"), 0u);
  EXPECT_TRUE(log.contains("Error getting inexistent env variable (Display_Mode)"));
  EXPECT_TRUE(log.contains("Error setting inexistent env variable to value (Display_Mode)(Text)"));
}

// The key alone decides on the masking: no such variable exists, yet its value must not reach the
// log.
TEST_F(Store, AnUnknownPasswordKeyDoesNotLogTheValue) {
  CapturedLog log;
  env.setValue("Web-Password", "hunter2");
  EXPECT_FALSE(log.contains("hunter2"));
  EXPECT_TRUE(log.contains("(Web-Password)(********)"));
}

TEST_F(Store, SetValueValidatesByTheVariablesFormat) {
  EXPECT_TRUE(env.setValue("dhcp", "true"));
  EXPECT_EQ(env.getValueByName("dhcp"), "1");
  EXPECT_FALSE(env.setValue("baudrate", "4800"));
  EXPECT_EQ(env.getValueByName("baudrate"), "115200");
}

// The new entry carries the name "NewEnv", not the key asked for, and code that walks the index
// will not meet it.
TEST_F(Store, GetEntryInsertsANewVariableWithoutIndexingIt) {
  const size_t indexed = env.getKeyIndex().size();
  cSingleEnv& added = env.getEntry("Fresh");
  EXPECT_EQ(added.name, "NewEnv");
  EXPECT_EQ(env.getEntries().count("Fresh"), 1u);
  EXPECT_EQ(env.getKeyIndex().size(), indexed);
}

// The map still has one entry for the key, but a walk over the index now visits it twice.
TEST_F(Store, AppendEntryOfAPresentKeyReplacesAndIndexesItTwice) {
  cSingleEnv replacement("DeviceName");
  replacement.format = E_ENV_FORMAT_STRING;
  replacement.value = "replaced";
  env.appendEntry(replacement);
  EXPECT_EQ(env.getValueByName("DeviceName"), "replaced");
  EXPECT_EQ(std::count(env.getKeyIndex().begin(), env.getKeyIndex().end(), "DeviceName"), 2);
}

// For a key already indexed the entry is replaced and no second index item is added. For a new
// key, 1 puts it second and -1 puts it last.
TEST_F(Store, SetEntryReplacesAnIndexedKeyOrInsertsAtThePosition) {
  cSingleEnv name("DeviceName");
  name.value = "set";
  env.setEntry("DeviceName", name, 0);
  EXPECT_EQ(env.getValueByName("DeviceName"), "set");
  EXPECT_EQ(env.getKeyIndex().front(), "DeviceName");
  EXPECT_EQ(std::count(env.getKeyIndex().begin(), env.getKeyIndex().end(), "DeviceName"), 1);

  env.setEntry("Second", cSingleEnv("Second"), 1);
  env.setEntry("Last", cSingleEnv("Last"), -1);
  EXPECT_EQ(env.getKeyIndex()[1], "Second");
  EXPECT_EQ(env.getKeyIndex().back(), "Last");
}

TEST_F(Store, ResetsEmptyTheIndexAndTheMap) {
  EXPECT_TRUE(env.resetIndexer());
  EXPECT_TRUE(env.getKeyIndex().empty());
  EXPECT_TRUE(env.resetEnvMap());
  EXPECT_TRUE(env.getEntries().empty());
}

TEST(EnvLockGuard, IsRecursiveAndExcludesOtherThreads) {
  cEnvironment env;
  std::atomic<bool> otherGotIn{false};
  std::thread other;
  {
    EnvLockGuard outer(env);
    EnvLockGuard inner(env);  // the same thread takes it again
    other = std::thread([&] {
      EnvLockGuard guard(env);
      otherGotIn = true;
    });
    // Gives the other thread time to reach the lock. If it starts later than that, the check still
    // passes, so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIn);
  }
  // Joining inside the block above would deadlock, as the thread waits for the guards to be
  // released.
  other.join();
  EXPECT_TRUE(otherGotIn);
}

}  // namespace
