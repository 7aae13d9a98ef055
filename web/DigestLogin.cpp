/*
 * Decides whether a request may go on by checking its digest credentials and answers those that
 * fail. The credentials pass through parsing, a match of their URI, a lookup of the login's HA1
 * and the response check, and the resulting verdict selects between going on and a 401 with a new
 * nonce. Nonces and the clock come from the server object in the request's user data. Page
 * protection is a separate question, answered on the normalised path.
 */
#include "web/DigestLogin.h"

#include <civetweb.h>

#include <vector>

#include "web/DigestAuthorization.h"
#include "web/DigestCheck.h"
#include "web/DigestNonces.h"
#include "web/PasswordFile.h"
#include "web/ServerConfig.h"
#include "web/cThread_Webserver.h"

namespace {

// The pages behind the login.
constexpr const char* kProtectedPages[] = {"/projects.htm", "/device.htm", "/teach.htm"};
// The server the request came to (its user data), whose nonces it uses.
const cThread_Webserver* serverOf(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  return info ? static_cast<const cThread_Webserver*>(info->user_data) : nullptr;
}

// stale: the password was right, so a browser retries with the new nonce
// without asking the user again.
void sendChallenge(mg_connection* conn, const cThread_Webserver& server, const std::string& realm,
                   bool stale) {
  const std::string value = "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" +
                            server.nonces().issue(server.secondsRunning()) + "\", algorithm=MD5" +
                            (stale ? ", stale=true" : "");
  mg_response_header_start(conn, 401);
  mg_response_header_add(conn, "WWW-Authenticate", value.c_str(), -1);
  // The challenge has no body; the zero length tells the client so on a connection that stays
  // open.
  mg_response_header_add(conn, "Content-Length", "0", -1);
  mg_response_header_send(conn);
}

// Runs the checks in order and stops at the first that fails. An unknown user and a malformed
// header both give Refused, so the challenge does not tell them apart.
DigestVerdict verdict(mg_connection* conn, const cThread_Webserver& server,
                      const std::string& realm) {
  const char* header = mg_get_header(conn, "Authorization");
  const mg_request_info* info = mg_get_request_info(conn);
  DigestCredentials credentials;
  if (!header || !info || !info->request_method || !bParseDigestAuthorization(header, credentials))
    return DigestVerdict::Refused;
  // A response computed for another page is not one for this request.
  if (!bDigestUriNamesRequest(credentials.uri, info->request_uri, info->query_string))
    return DigestVerdict::Refused;
  std::string ha1;
  if (!passwordLogins().bFind(credentials.username, realm, ha1)) return DigestVerdict::Refused;
  return verifyDigest(credentials, info->request_method, realm, ha1, server.nonces(),
                      server.secondsRunning());
}

}  // namespace

// After false an answer has already gone out, a 401 or a 500, so the caller must not send another.
bool bDigestCheckPassed(mg_connection* conn) {
  const std::string& realm = serverConfig().authenticationDomain;
  const cThread_Webserver* server = serverOf(conn);
  // Without the server object there are no nonces to check or issue, so not even a challenge can
  // be made.
  if (server == nullptr) {
    mg_send_http_error(conn, 500, "%s", "Internal Server Error");
    return false;
  }
  const DigestVerdict result = verdict(conn, *server, realm);
  if (result == DigestVerdict::Passed) return true;
  sendChallenge(conn, *server, realm, result == DigestVerdict::Stale);
  return false;
}

// The file is tested first: without one, no credentials are looked at and no challenge is sent.
bool bLoginPassed(mg_connection* conn) {
  return !bPasswordFileExists() || bDigestCheckPassed(conn);
}

// Splits at the slashes and keeps a stack of segments: "/a/../teach.htm" pushes "a", pops it at
// "..", pushes "teach.htm" and gives "/teach.htm".
std::string normalisedUri(const std::string& uri) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= uri.size()) {
    std::size_t end = uri.find('/', start);
    if (end == std::string::npos) end = uri.size();
    const std::string segment = uri.substr(start, end - start);
    if (segment == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../device.htm" gives
      // "/device.htm".
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

// Compares the whole normalised path, case-sensitively; a query string left in `uri` would prevent
// a match.
bool bIsProtectedPage(const std::string& uri) {
  const std::string path = normalisedUri(uri);
  for (const char* page : kProtectedPages) {
    if (path == page) return true;
  }
  return false;
}
