#include "web/VisualizationEndpoint.h"

#include <civetweb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "web/DigestLogin.h"
#include "web/HttpAnswers.h"
#include "web/PasswordFile.h"
#include "web/ReadBody.h"
#include "web/StringContains.h"
#include "web/VisualizationRequest.h"
#include "web/WebServices.h"

namespace {

// The whole body; bytes that do not arrive stay zero.
std::vector<uint8_t> readBody(mg_connection* conn, std::size_t length) {
  std::vector<uint8_t> body(length, 0);
  readUpTo(conn, body.data(), length);
  return body;
}

void answerAuthenticate(mg_connection* conn) {
  if (bDigestCheckPassed(conn)) sendBytesAnswer(conn, "application/octet-stream", nullptr, 0);
}

// The new password comes as an Echo request; it is stored, never echoed. An
// empty one is refused, as on the settings page.
void changePassword(mg_connection* conn, const std::vector<uint8_t>& body) {
  std::string password;
  if (!bEchoText(body, password) || password.empty() || !bStorePassword(password)) {
    mg_send_http_error(conn, 400, "%s", "Bad Request");
    return;
  }
  sendBytesAnswer(conn, "application/octet-stream", nullptr, 0);
}

}  // namespace

int visualization_handler(mg_connection* conn, const WebServices& services) {
  const mg_request_info* info = mg_get_request_info(conn);
  const std::string uri = info && info->local_uri ? info->local_uri : "";
  const long long length = info ? info->content_length : -1;
  if (length <= 0) {
    if (stringContains(uri, "visualization.authenticate")) {
      answerAuthenticate(conn);
      return 1;
    }
    // A client that withholds the body until it has logged in gets the challenge.
    const bool bPost = info && info->request_method && std::string(info->request_method) == "POST";
    return bPost && !bLoginPassed(conn) ? 1 : 0;
  }
  if (length > kMaxVisualizationBody) {
    mg_send_http_error(conn, 413, "%s", "Payload Too Large");
    return 1;
  }
  const bool bPasswordChange = stringContains(uri, "visualization.changePassword");
  if (bPasswordChange) {
    // The login comes before the body is used.
    if (!bLoginPassed(conn)) return 1;
    changePassword(conn, readBody(conn, static_cast<std::size_t>(length)));
    return 1;
  }
  const std::vector<uint8_t> body = readBody(conn, static_cast<std::size_t>(length));
  if (bIsChangingKind(s32RequestKind(body)) && !bLoginPassed(conn)) return 1;
  const std::vector<uint8_t> reply =
      services.processWebRequest ? services.processWebRequest(body) : std::vector<uint8_t>();
  sendBytesAnswer(conn, "application/octet-stream", reply.data(), reply.size());
  return 1;
}
