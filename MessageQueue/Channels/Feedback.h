#pragma once
// The notice by which the receiver of a data message returns its sender's credit.

#include <memory>

#include "MessageQueue/Channels/Channel.h"

// Sends a single-ended binary `command` with `param` to the source of `received`,
// on `ownChannel` (the calling thread's channel).
void sendFeedbackNotification(const std::shared_ptr<Channel>& ownChannel, EnumMsgCmd command,
                              const Message& received, unsigned param);
