/*
 * Answers the site's dynamic pages by matching the request path, without its leading slash,
 * against tables and a few single names. webSiteHandler() sorts paths into getters and setters; an
 * unknown name within these groups gets 404, while a path outside them is left to the server.
 * Getters take their text from the environment, the link states, the request API or the browser
 * half. Setters read one form variable from the body, check it and pass it on, and the answer is a
 * short text even when the value is refused.
 */
#include "web/WebSitePages.h"

#include <civetweb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TCP/NetworkState.h"
#include "environment/EnvApi.h"
#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "platform/idata/TeachPlusRecord.h"
#include "web/DigestLogin.h"
#include "web/FallbackPicture.h"
#include "web/HttpAnswers.h"
#include "web/PasswordFile.h"
#include "web/ReadBody.h"
#include "web/RequestApi.h"
#include "web/WebServices.h"

// A character, not a number: reboot.ready answers "1" only while this equals '1'.
char u8rebootready = '1';

namespace {

constexpr std::size_t kEnvValueMax = 79;     // an 80-byte read buffer
constexpr std::size_t kFormBodyMax = 1501;   // the part of a body a form is read from
constexpr std::size_t kFormValueSize = 100;  // value buffer: 99 characters and a zero
constexpr unsigned kProjectNameMax = 80;
constexpr const char* kReadError = "environment read error";
constexpr const char* kWriteError = "environment write error";
constexpr const char* kClientError = "client data read error";
constexpr const char* kNoProject = "---";
constexpr EnumThreadID kCaller = E_THREAD_WEBSERVER;

struct EnvPage {
  const char* page;
  const char* variable;  // environment variable, and the form variable of a setter
};

constexpr EnvPage kEnvGetters[] = {
    {"description.info", "Description"},
    {"article_number.info", "ArticleNumber"},
    {"product_version.info", "ProductVersion"},
    {"serial_number.info", "SerialNumber"},
    {"mac_addr.info", "ethaddr"},
    {"industrial_ethernet.info", "IndustrialEthernetUser"},
    {"device_name.info", "DeviceName"},
    {"display_language.info", "Display_Language"},
    {"display_rotation.info", "Display_Rotation"},
    {"display_intensity.info", "Display_Intensity"},
    {"display_mode.info", "Display_Mode"},
    {"dhcp.info", "dhcp"},
    {"ip_addr.info", "ipaddr"},
    {"subnet_mask.info", "netmask"},
    {"std_gateway.info", "gatewayip"},
    {"start_project.info", "Boot_Project"},
};

constexpr EnvPage kEnvSetters[] = {
    {"language.set", "Display_Language"},
    {"rotation.set", "Display_Rotation"},
    {"intensity.set", "Display_Intensity"},
    {"mode.set", "Display_Mode"},
    {"dhcpon.set", "dhcp"},
    {"dhcpoff.set", "dhcp"},
    {"ip_addr.set", "ipaddr"},
    {"subnet_mask.set", "netmask"},
    {"std_gateway.set", "gatewayip"},
};

// Commands without a form variable: "1" when the request API call succeeds.
struct CommandPage {
  const char* page;
  int (*call)(EnumThreadID);
};

// Matched after kEnvSetters. The body of these requests is not read.
const CommandPage kCommandPages[] = {
    {"reboot.set", &s32system_Reboot},
    {"net_reset.set", &s32system_DoNetworkReset},
    {"load_config.set", &s32system_LoadConfiguration},
    {"save_config.set", &s32system_SaveConfiguration},
    {"stop_teach_plus.set", &s32system_GlobalTeachCancel},
};

// Request API results count 0 as success, while the pages expect "1" for it, so the value is
// turned round here.
void sendResult(mg_connection* conn, int result) { sendTextAnswer(conn, result != 0 ? "0" : "1"); }

// The value cut to 79 characters; false when the variable does not exist.
bool bReadEnvValue(const char* variable, std::string& value) {
  // One lock spans the existence check and the read, so no other holder of it can change the
  // variable in between. A variable that exists but is empty still returns true.
  EnvLockGuard lock(g_oEnvEntry);
  if (!g_oEnvEntry.getObjectByName(variable)) return false;
  value = g_oEnvEntry.getValueByName(variable).substr(0, kEnvValueMax);
  return true;
}

bool sendEnvDataValue(mg_connection* conn, const char* variable) {
  std::string value;
  if (!bReadEnvValue(variable, value)) {
    sendTextAnswer(conn, kReadError);
    return false;
  }
  sendChunkedResponse(conn, "text/plain", value.data(), value.size());
  return true;
}

// The form variable from the first 1501 bytes of the body, which it consumes:
// one variable per request. Empty when missing or longer than 99 characters.
std::string readClientVariable(mg_connection* conn, const char* name) {
  char body[kFormBodyMax];
  const std::size_t got = readUpTo(conn, body, sizeof body);
  char value[kFormValueSize] = {};
  // A negative result means missing or too long for the buffer. A variable sent empty also ends as
  // an empty string, so callers cannot tell these cases apart and answer each with the client
  // error.
  if (mg_get_var(body, got, name, value, sizeof value) < 0) return std::string();
  return value;
}

// Nonzero means stored, the reverse of the request API's results. On success the value itself is
// the answer.
int setEnvDataAndReply(mg_connection* conn, const char* variable, const std::string& value) {
  const int accepted = s8SetEnvData(variable, value.c_str());
  sendTextAnswer(conn, accepted ? value : kWriteError);
  return accepted;
}

// An empty value is refused, so these pages cannot clear a setting.
void updateWebSiteValue(mg_connection* conn, const char* variable) {
  const std::string value = readClientVariable(conn, variable);
  if (value.empty()) {
    sendTextAnswer(conn, kClientError);
    return;
  }
  setEnvDataAndReply(conn, variable, value);
}

// A form value read like strtol, as an image count; false below 1 or beyond 32 bits.
bool bImageCount(const std::string& text, long offset, uint32_t& count) {
  // strtol sets errno on overflow but does not reset it on success; an old error left in it would
  // refuse a good number.
  errno = 0;
  // Text without a leading number gives 0, and text after the number is ignored: "12x" gives 12.
  // With the offset -1, "5" becomes 4, and "1" becomes 0 and is refused below.
  const long value = std::strtol(text.c_str(), nullptr, 10) + offset;
  if (errno != 0 || value < 1 || value > static_cast<long>(UINT32_MAX)) return false;
  count = static_cast<uint32_t>(value);
  return true;
}

// A missing variable needs no test of its own: it reads as 0, and with an offset of 0 or -1 it
// stays below 1, so bImageCount() refuses it.
void startTeach(mg_connection* conn, const char* variable, long offset) {
  uint32_t count = 0;
  if (!bImageCount(readClientVariable(conn, variable), offset, count)) {
    sendTextAnswer(conn, kClientError);
    return;
  }
  sendResult(conn, s32system_GlobalTeachStart(count, kCaller));
}

void setPassword(mg_connection* conn) {
  const std::string value = readClientVariable(conn, "Set_Password");
  if (value.empty()) {
    sendTextAnswer(conn, kClientError);
    return;
  }
  // Success is answered with an empty text, unlike setEnvDataAndReply(), so the password is not
  // sent back.
  sendTextAnswer(conn, bStorePassword(value) ? "" : kWriteError);
}

// A project form value; "---" stands for none.
std::string readProjectVariable(mg_connection* conn, const char* name) {
  // Turning "---" into an empty string lets callers refuse "no project" and a missing variable
  // with one test.
  const std::string value = readClientVariable(conn, name);
  return value == kNoProject ? std::string() : value;
}

// Link state pages: "network_state.info" is the industrial Ethernet link; the
// state page also shows the network (command) link and the FTP link.
struct LinkPage {
  const char* page;
  int link;  // index into g_eNetworkState
};

// The numbers have to follow the order of the entries in g_eNetworkState.
constexpr LinkPage kLinkPages[] = {
    {"network_state.info", 2},
    {"tcp_link_state.info", 0},
    {"ftp_link_state.info", 1},
};

void sendLinkState(mg_connection* conn, int link) {
  switch (g_eNetworkState[link].load()) {
    case E_NETWORK_ONLINE: return sendTextAnswer(conn, "online");
    case E_NETWORK_OFFLINE: return sendTextAnswer(conn, "offline");
    case E_NETWORK_ERROR: return sendTextAnswer(conn, "error");
    default: return sendTextAnswer(conn, "undefined");
  }
}

void sendSensorType(mg_connection* conn) {
  // Every other result is answered with an empty text, not with an error.
  switch (s32system_GetSensorTypeInfo(kCaller)) {
    case 2: return sendTextAnswer(conn, "Standard");
    case 3: return sendTextAnswer(conn, "C-Mount");
    default: return sendTextAnswer(conn, "");
  }
}

// The samples a teach-plus recording still has to take, 0 when none runs: the
// teach page shows its progress from it.
void sendTeachPlusPending(mg_connection* conn) {
  cTeachPlusRecord record;
  s32system_GlobalTeachGetState(record, kCaller);
  sendTextAnswer(conn, std::to_string(record.pendingCount.load()));
}

void sendProjectName(mg_connection* conn) {
  // One byte more than the limit passed on, all zero at first: a name of the full 80 characters
  // still ends in a zero, and a call that writes nothing gives an empty answer.
  char name[kProjectNameMax + 1] = {};
  s32system_GetActualProjectName(name, kProjectNameMax, kCaller);
  sendTextAnswer(conn, name);
}

void sendProjectList(mg_connection* conn, const WebServices& services) {
  std::string text;
  // Calling an unset std::function would throw and turn the answer into a 500; this way the list
  // is just empty.
  if (services.getProjectFileNames) {
    for (const std::string& name : services.getProjectFileNames()) text += name + ":";
  }
  // Drops the last separator: "a" and "b" are collected as "a:b:" and sent as "a:b". The test is
  // needed because pop_back on an empty string is undefined.
  if (!text.empty()) text.pop_back();
  sendTextAnswer(conn, text);
}

void sendLiveImage(mg_connection* conn) {
  MessagePtr image;
  // Only an OK reply carries an image; anything else shows the fallback picture.
  if (s32system_GetCameraImage(image, kCaller) == 0 && image && image->getDataSize() > 0) {
    sendChunkedResponse(conn, "image/jpeg", image->getDataPointer(), image->getDataSize());
    return;
  }
  const std::vector<uint8_t>& picture = white_vexalo_jpg();
  sendBytesAnswer(conn, "image/jpeg", picture.data(), picture.size());
}

void sendNotFound(mg_connection* conn) { mg_send_http_error(conn, 404, "%s", "Not Found"); }

// Names are compared whole and with case, so "/x/dhcp.info" reaches this function but ends in the
// 404. Each branch returns after its answer, which keeps a request from being answered twice.
void answerGetter(mg_connection* conn, const std::string& page, const WebServices& services) {
  for (const EnvPage& getter : kEnvGetters) {
    if (page == getter.page) {
      sendEnvDataValue(conn, getter.variable);
      return;
    }
  }
  if (page == "sensor_image.info") return sendSensorType(conn);
  for (const LinkPage& link : kLinkPages) {
    if (page == link.page) return sendLinkState(conn, link.link);
  }
  if (page == "teach_plus_state.info") return sendTeachPlusPending(conn);
  if (page == "current_project.info") return sendProjectName(conn);
  if (page == "project_list.info") return sendProjectList(conn, services);
  sendNotFound(conn);
}

// The caller has already checked the login. Each branch may read the form only once, because
// reading consumes the body: a second readClientVariable() would not see the same bytes again.
void answerSetter(mg_connection* conn, const std::string& page) {
  for (const EnvPage& setter : kEnvSetters) {
    if (page == setter.page) return updateWebSiteValue(conn, setter.variable);
  }
  for (const CommandPage& command : kCommandPages) {
    if (page == command.page) return sendResult(conn, command.call(kCaller));
  }
  if (page == "password.set") return setPassword(conn);
  if (page == "start_teach_plus.set") return startTeach(conn, "Image_Count", 0);
  // The offset makes the count one less than the number sent: Teach_In=5 starts a teach of 4
  // images, and the smallest number accepted is 2.
  if (page == "start_teach_in.set") return startTeach(conn, "Teach_In", -1);
  if (page == "load_project.set") {
    const std::string project = readProjectVariable(conn, "Project");
    if (project.empty()) return sendTextAnswer(conn, kClientError);
    return sendResult(conn, s32system_LoadProject(project.c_str(), kCaller));
  }
  // Not an entry of kEnvSetters, because there the placeholder "---" would be stored as if it were
  // a project's name.
  if (page == "start_project.set") {
    const std::string project = readProjectVariable(conn, "Boot_Project");
    if (project.empty()) return sendTextAnswer(conn, kClientError);
    setEnvDataAndReply(conn, "Boot_Project", project);
    return;
  }
  sendNotFound(conn);
}

}  // namespace

int webSiteHandler(mg_connection* conn, const WebServices& services) {
  const mg_request_info* info = mg_get_request_info(conn);
  const std::string uri = info && info->local_uri ? info->local_uri : "";
  // substr(1) throws on an empty string, hence the test. "/dhcp.info" becomes "dhcp.info", the
  // form the tables use.
  const std::string page = uri.empty() ? uri : uri.substr(1);
  // The getters are tested first, so a path holding both endings, such as "/a.set.info", is looked
  // up among them and gets a 404.
  if (uri.find(".info") != std::string::npos) {
    answerGetter(conn, page, services);
  } else if (uri.find(".set") != std::string::npos) {
    // Every setting and command changes the device: login first, then the body.
    if (bLoginPassed(conn)) answerSetter(conn, page);
  } else if (page == "reboot.ready") {
    sendTextAnswer(conn, u8rebootready == '1' ? "1" : "0");
  } else if (page == "oled.img") {
    sendTextAnswer(conn, "");
  } else if (page == "live_image.jpg") {
    sendLiveImage(conn);
  } else {
    // Nothing has been sent or read from the body at this point, so the server can still handle
    // the request itself.
    return 0;
  }
  // Also reached when the login did not pass: bLoginPassed() has then sent the challenge, and
  // returning 0 would have the server answer again.
  return 1;
}
