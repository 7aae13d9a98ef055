/*
 * Turns plain function calls into messages for the command thread and reduces the replies to
 * return codes. A call builds a text or binary request, routes it to the command thread and hands
 * it to the shared transport, which gives back a reply or nothing. Most results pass through one
 * filter that treats a missing reply and a reply other than OK alike. Reading the teach state and
 * deleting an image do not wait for a reply.
 */
#include "web/RequestApi.h"

#include <algorithm>
#include <cstring>

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "platform/idata/TeachPlusRecord.h"
#include "platform/tavo/TavoHeader.h"
#include "web/RequestWaits.h"

namespace {

struct Attribute {
  const char* name;
  std::string value;
};

// A text-protocol request to the command thread and back: DIR and CMD, then the
// further attributes in order, the header in front of what the payload holds.
MessagePtr tavoRequest(EnumMsgCmd cmd, std::initializer_list<Attribute> attributes,
                       EnumDirection dir = E_DIR_REQUEST, const std::vector<uint8_t>* payload = nullptr) {
  MessagePtr request = Message::make(dir, E_FORMAT_TAVO, cmd);
  // The payload must be in place before the header is added, because the header is put in front of
  // it.
  if (payload != nullptr) request->setData(*payload);
  TavoHeader header;
  header.setAttribute("DIR", "Request");
  header.setAttribute("CMD", TavoHeader::commandText(cmd));
  for (const Attribute& a : attributes) header.setAttribute(a.name, a.value);
  tavoHeaderToMessage(header, *request);
  // Sets the route to the command thread and back; the message itself is sent later by the caller.
  request->sendNextToAndGetReply(E_THREAD_COMMAND);
  return request;
}

MessagePtr binaryRequest(EnumMsgCmd cmd) {
  MessagePtr request = Message::make(E_DIR_REQUEST, E_FORMAT_BINARY, cmd);
  request->sendNextToAndGetReply(E_THREAD_COMMAND);
  return request;
}

// An empty pointer counts as not OK, so callers need no test of their own before this one.
bool bIsOk(const MessagePtr& reply) { return reply && reply->m_stThreadMsg.eDir == E_DIR_REPLY_OK; }

// The reply, or empty when none came or it was not OK.
MessagePtr okReply(MessagePtr request, EnumThreadID threadId) {
  MessagePtr reply;
  sendRequestAndGetReply(reply, std::move(request), threadId);
  // Dropping an error reply here lets callers test the pointer alone.
  if (!bIsOk(reply)) reply.reset();
  return reply;
}

int ret(MessagePtr request, EnumThreadID threadId) { return okReply(std::move(request), threadId) ? 0 : 1; }

// A binary request whose payload is a header without attributes.
int emptyHeaderRequest(EnumMsgCmd cmd, EnumThreadID threadId) {
  MessagePtr request = binaryRequest(cmd);
  // The message still carries a header, though one without attributes, unlike the other binary
  // requests here.
  tavoHeaderToMessage(TavoHeader(), *request);
  return ret(std::move(request), threadId);
}

}  // namespace

int s32system_GetActualProjectName(char* buffer, unsigned len, EnumThreadID threadId) {
  MessagePtr reply = okReply(tavoRequest(E_CMD_PROJECT_GET_NAME, {}), threadId);
  TavoHeader header;
  if (!reply || tavoHeaderFromMessage(header, *reply) != 0) return 1;
  std::string name;
  header.getAttribute("NAME", name);
  // With `len` 4 the name "Conveyor" becomes "Conv", and the copy below writes 5 bytes with the
  // zero byte. A buffer of just `len` bytes would be overrun.
  if (name.size() > len) name.resize(len);
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

int s32system_LoadProject_Number(unsigned number, EnumThreadID threadId) {
  MessagePtr request = binaryRequest(E_CMD_PROJECT_LOAD_DSP);
  // The number travels in the message's parameter field; this request has no text header.
  request->m_stThreadMsg.u32MsgParam = number;
  return ret(std::move(request), threadId);
}

int s32system_LoadProject(const char* file, EnumThreadID threadId) {
  // A null file name is sent as an empty FILE attribute, since a std::string must not be built
  // from null.
  return ret(tavoRequest(E_CMD_PROJECT_LOAD, {{"FILE", file ? file : ""}}), threadId);
}

int s32system_SaveProject(const char* file, EnumThreadID threadId) {
  return ret(tavoRequest(E_CMD_PROJECT_SAVE, {{"FILE", file ? file : ""}}), threadId);
}

int s32system_LoadConfiguration(EnumThreadID threadId) {
  return emptyHeaderRequest(E_CMD_CONFIGURATION_LOAD, threadId);
}

int s32system_SaveConfiguration(EnumThreadID threadId) {
  return emptyHeaderRequest(E_CMD_CONFIGURATION_SAVE, threadId);
}

int s32system_DoFactoryReset(EnumThreadID threadId) {
  // The reboot is part of the same request, so no second call has to reach the device after the
  // reset.
  return ret(tavoRequest(E_CMD_RESET_DO_FACTORY_RESET, {{"REBOOT", "1"}}), threadId);
}

int s32system_DoNetworkReset(EnumThreadID threadId) {
  return ret(tavoRequest(E_CMD_RESET_DO_NET_RESET, {{"REBOOT", "1"}}), threadId);
}

int s32system_Reboot(EnumThreadID threadId) { return ret(tavoRequest(E_CMD_REBOOT, {}), threadId); }

int s32system_Acquisition(int on, EnumThreadID threadId) {
  // Any non-zero value switches on, not just 1.
  return ret(tavoRequest(E_CMD_DEVICE_ACQUISITION, {{"STATE", on ? "on" : "off"}}), threadId);
}

int s32system_Trigger(EnumThreadID threadId) { return ret(tavoRequest(E_CMD_TRIGGER, {}), threadId); }

int s32system_GetSensorTypeInfo(EnumThreadID threadId) {
  MessagePtr reply = okReply(binaryRequest(E_CMD_OPTIC_TYPE), threadId);
  TavoHeader header;
  if (!reply || tavoHeaderFromMessage(header, *reply) != 0) return 1;
  std::string type;
  header.getAttribute("TYPE", type);
  // The types start at 2 because 1 already means failure; callers must not treat a non-zero result
  // as an error here.
  return type == "C-Mount" ? 3 : 2;
}

int s32system_GetCameraImage(MessagePtr& image, EnumThreadID threadId) {
  // A camera image would take a run from the recording.
  if (getTPRecord()->captureState.load() != 0) return 1;
  MessagePtr reply = okReply(tavoRequest(E_CMD_PROJECT_GET_CAM_IMAGE, {{"CONTENT_TYPE", "jpg"}}), threadId);
  if (!reply) return 1;
  // Reached with an OK reply only, so a failed request leaves the caller's earlier image in place.
  image = std::move(reply);
  return 0;
}

int s32system_GlobalTeachStart(unsigned count, EnumThreadID threadId) {
  // The count goes out as decimal text: 25 is sent as "25".
  return ret(tavoRequest(E_CMD_TEACH_PLUS_START, {{"IMAGECOUNT", std::to_string(count)}}), threadId);
}

int s32system_GlobalTeachCancel(EnumThreadID threadId) {
  return ret(tavoRequest(E_CMD_TEACH_PLUS_CANCEL, {}), threadId);
}

int s32system_GlobalTeachGetState(cTeachPlusRecord& record, EnumThreadID) {
  // Late samples of a cancelled recording count below 0: nothing is pending then.
  const int s32Pending = std::max(0, s32GetDownloadCounter());
  // A counter of 3 gives 3 pending and state 1; a counter of -2 gives 0 and state 0. Without the
  // clamp, -2 would turn into a huge unsigned count.
  record.pendingCount.store(static_cast<uint32_t>(s32Pending));
  record.captureState.store(s32Pending != 0 ? 1 : 0);
  return 0;
}

int s32system_SaveUserImage(const std::vector<uint8_t>& bytes, const std::string& name,
                            EnumThreadID threadId) {
  // The image bytes are the payload and the name is a header attribute, so the bytes need no
  // encoding as text.
  return ret(tavoRequest(E_CMD_VISUALIZATION_SAVE_USER_IMAGE, {{"NEW_IMAGE_NAME", name}}, E_DIR_REQUEST,
                         &bytes),
             threadId);
}

int s32system_GetUserImage(std::vector<uint8_t>& bytes, const std::string& name, EnumThreadID threadId) {
  MessagePtr reply = okReply(tavoRequest(E_CMD_VISUALIZATION_GET_USER_IMAGE, {{"IMAGE_NAME", name}}), threadId);
  // An empty payload counts as failure and is caught before `bytes` is touched.
  if (!reply || reply->data().empty()) return 1;
  TavoHeader header;
  // The image follows the reply header; a payload that holds no header is all image.
  const size_t offset = tavoHeaderFromMessage(header, *reply) == 0 ? header.size() : 0;
  // A 40-byte header in a 1040-byte payload leaves 1000 image bytes. The minimum keeps the start
  // inside the payload if the header claims more than there is; a reply that is all header gives
  // empty `bytes` and still 0.
  bytes.assign(reply->data().begin() + std::min(offset, reply->data().size()), reply->data().end());
  return 0;
}

void system_DeleteImage(const std::string& name) {
  MessagePtr notice =
      tavoRequest(E_CMD_VISUALIZATION_DELETE_USER_IMAGE, {{"IMAGE_NAME", name}}, E_DIR_SINGLE_ENDED);
  // Without an exchange there is nothing to send through, and the notice is dropped silently.
  if (!g_exchange) return;
  // The channel serves this one send and the local pointer to it goes when the function returns,
  // as no reply is awaited.
  std::shared_ptr<Channel> channel = createAnonymousBoostChannel(g_exchange);
  channel->sendMessage(notice);
}
