#pragma once
// Rows of the device group (0x1000) that the command thread answers itself,
// each the commandSide function of its row of the command table. A handler
// stores its reply in the message and returns 0, or returns the error code.

#include "MessageQueue/TcpResult.h"
#include "commands/CommandHandler.h"

namespace commandrow {
eTCP_RESULT eFirmwareInfoNotice(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eFirmwareGetInfo(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eNetReset(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eFactoryReset(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eNetworkGetState(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eReboot(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eScan(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eSetNetwork(CommandHandler& h, MessagePtr& m);
eTCP_RESULT eFirmwareUpdate(CommandHandler& h, MessagePtr& m);
}  // namespace commandrow

// The UDP endpoint broadcasts a reply whose destination is this, on the reply port.
void vBroadcastUdpReply(Message& m, bool withReplyPort);
