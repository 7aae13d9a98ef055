/*
 * Checks which industrial Ethernet protocol results from the hardware setting together with the
 * user's choice, and which variables become visible. Each row sets both variables in the global
 * environment, runs vInitProfinetDetails and compares its two outputs and two visible flags.
 */
#include "environment/ProfinetDetails.h"

#include <gtest/gtest.h>

#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"

namespace {

struct Case {
  const char* hardware;
  const char* user;
  bool profinet, ethernetIp, userVisible;
};

TEST(ProfinetDetails, SelectionAndVisibility) {
  const Case cases[] = {{"None", "PROFINET", false, false, false},
                        {"Profinet", "None", false, false, true},
                        {"Profinet", "PROFINET", true, false, true},
                        {"Profinet", "EtherNet/IP", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hardware) + "/" + c.user);
    EnvLockGuard guard(g_oEnvEntry);
    // Rebuilt for each row, so that visible flags changed by the previous row do not carry over.
    EnvironmentFactory().createEnvironment("smart-lumtrak", g_oEnvEntry);
    ASSERT_TRUE(g_oEnvEntry.setValue("IndustrialEthernet", c.hardware));
    ASSERT_TRUE(g_oEnvEntry.setValue("IndustrialEthernetUser", c.user));
    // Both start as the opposite of what is expected, so an output the function leaves unwritten
    // fails the test.
    bool profinet = !c.profinet, ethernetIp = !c.ethernetIp;
    vInitProfinetDetails(profinet, ethernetIp);
    EXPECT_EQ(profinet, c.profinet);
    EXPECT_EQ(ethernetIp, c.ethernetIp);
    EXPECT_EQ(g_oEnvEntry.getObjectByName("IndustrialEthernetUser")->visible, c.userVisible);
    EXPECT_EQ(g_oEnvEntry.getObjectByName("ethernet_mode")->visible, c.ethernetIp);
  }
}

}  // namespace
