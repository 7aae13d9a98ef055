#pragma once
// The way of code off the command thread to the command thread: each waiting call
// sends one request from a fresh reply channel and waits for its reply, reduced to
// 0 (reply OK) or 1 (anything else). A wait ends at the latest after the request
// time-out (web/RequestWaits.h) or when the request API is closed at shutdown, and
// a request the command channel refuses fails at once. Never call it on the
// command thread itself: only that thread could answer.
//
// The extern "C" calls are exported under their plain names, the others as C++
// functions; `core` exports every symbol.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MessageQueue/Enums.h"
#include "MessageQueue/Message.h"

class Channel;
class cTeachPlusRecord;

extern "C" {

// The open project's name (attribute NAME) cut to `len` characters and a zero byte:
// `buffer` holds len + 1 bytes. Untouched on failure.
int s32system_GetActualProjectName(char* buffer, unsigned len, EnumThreadID threadId);
// Changes to the project of that number.
int s32system_LoadProject_Number(unsigned number, EnumThreadID threadId);
int s32system_LoadProject(const char* file, EnumThreadID threadId);
int s32system_SaveProject(const char* file, EnumThreadID threadId);
int s32system_LoadConfiguration(EnumThreadID threadId);
int s32system_SaveConfiguration(EnumThreadID threadId);
// Both ask for a reboot afterwards.
int s32system_DoFactoryReset(EnumThreadID threadId);
int s32system_DoNetworkReset(EnumThreadID threadId);
int s32system_Reboot(EnumThreadID threadId);
int s32system_Acquisition(int on, EnumThreadID threadId);
int s32system_Trigger(EnumThreadID threadId);
// 3 for a C-Mount optic, 2 for any other, 1 without an OK reply.
int s32system_GetSensorTypeInfo(EnumThreadID threadId);
// One-way to the evaluation side through displayChannel: byte `input` of the
// six-byte input word set (none when input > 5). 1 when no display channel is set
// or the send is refused, else 0.
int s32system_SetInput(unsigned input);

}  // extern "C"

// The reply to a camera-image request, whose payload is the encoded image, moved
// into `image`: 0. Nothing is sent while a teach-plus recording is pending or runs;
// an error reply is no image. Both give 1 and leave `image` as it was.
int s32system_GetCameraImage(MessagePtr& image, EnumThreadID threadId);
int s32system_GlobalTeachStart(unsigned count, EnumThreadID threadId);
int s32system_GlobalTeachCancel(EnumThreadID threadId);
// Sends nothing: the samples still to record into `pendingCount`, and
// `captureState` 1 while there are any. Always 0.
int s32system_GlobalTeachGetState(cTeachPlusRecord& record, EnumThreadID threadId);
// Stores `bytes` as the open project's user image `name`.
int s32system_SaveUserImage(const std::vector<uint8_t>& bytes, const std::string& name,
                            EnumThreadID threadId);
// The open project's user image `name` into `bytes` (empty when there is none): 0.
// 1 and `bytes` untouched without an OK reply or with an empty one.
int s32system_GetUserImage(std::vector<uint8_t>& bytes, const std::string& name,
                           EnumThreadID threadId);
// Asks the command thread to remove the user image `name`; does not wait.
void system_DeleteImage(const std::string& name);
// Appends the project files of the projects folder, sorted.
void createProjectList(std::vector<std::string>& names);

// The transport under every waiting call: sends `request` (routed to its target
// and back) from a fresh reply channel and moves the reply into `reply`, which
// stays empty when none came. The thread id plays no part in the route.
void sendRequestAndGetReply(MessagePtr& reply, MessagePtr&& request, EnumThreadID threadId);

// Where s32system_SetInput sends; empty until the display side sets it. Read and
// written with std::atomic_load / std::atomic_store only.
extern std::shared_ptr<Channel> displayChannel;
