// Rows of the device and configuration groups that need no running device: the
// firmware notice and the broadcast filter's two outcomes.

#include <gtest/gtest.h>

#include "environment/FirmwareFactory.h"
#include "tests/commands/CommandHandlerFixture.h"

namespace {

using DeviceCommandsTest = CommandHandlerTest;

TEST_F(DeviceCommandsTest, TheFirmwareNoticeUpdatesTheRegistryAndIsConsumed) {
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  MessagePtr notice = binaryRequest(E_CMD_FIRMWARE_INFO_TO_GPP_SE);
  notice->m_stThreadMsg.eDir = E_DIR_SINGLE_ENDED;
  notice->setData("x,y,1|1.5,Jan 1 2024,3|2.5,Feb 2 2024,4|");
  EXPECT_FALSE(exchange(*api, std::move(notice), *api));
  const std::vector<FirmwareInfo>& infos = FirmwareFactory::getInfo();
  EXPECT_EQ(infos[FirmwareFactory::kDsp].version, "1.5");
  EXPECT_EQ(infos[FirmwareFactory::kFl].buildNr, 4u);
  EXPECT_EQ(infos[FirmwareFactory::kArm].version, "2.6.0");
}

TEST_F(DeviceCommandsTest, ABroadcastFormForAnotherDeviceIsSilentOnUdpOnly) {
  const std::string text = req(E_CMD_CONFIGURATION_SET_BROADCAST,
                               " NAME=\"DeviceName\" VALUE=\"x\" ETHADDR=\"02:00:00:00:00:01\"");
  EXPECT_FALSE(exchange(*udp, textRequest(text), *udp));
  // Anyone else waits for a reply: it gets one.
  std::shared_ptr<Channel> api = createAnonymousBoostChannel(g_exchange);
  MessagePtr reply = exchange(*api, textRequest(text), *api);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Access Denied");
  reply = exchange(*api, textRequest(req(E_CMD_ENVIRONMENT_GET_BROADCAST)), *api);
  ASSERT_TRUE(reply);
  EXPECT_EQ(parse(*reply).error, "Tavo Access Denied");
}

}  // namespace
