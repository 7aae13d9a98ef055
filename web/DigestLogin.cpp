#include "web/DigestLogin.h"

#include <civetweb.h>

#include <vector>

#include "web/PasswordFile.h"
#include "web/ServerConfig.h"

namespace {

// The pages of the server's "protect_uri" option.
constexpr const char* kProtectedPages[] = {"/projects.htm", "/device.htm", "/teach.htm"};

}  // namespace

bool bDigestCheckPassed(mg_connection* conn) {
  const ServerConfig& config = serverConfig();
  const char* realm = config.authenticationDomain.c_str();
  if (mg_check_digest_access_authentication(conn, realm, config.passwordFile.c_str()) > 0) {
    return true;
  }
  mg_send_digest_access_authentication_request(conn, realm);
  return false;
}

bool bLoginPassed(mg_connection* conn) {
  return !bPasswordFileExists() || bDigestCheckPassed(conn);
}

std::string normalisedUri(const std::string& uri) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= uri.size()) {
    std::size_t end = uri.find('/', start);
    if (end == std::string::npos) end = uri.size();
    const std::string segment = uri.substr(start, end - start);
    if (segment == "..") {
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

bool bIsProtectedPage(const std::string& uri) {
  const std::string path = normalisedUri(uri);
  for (const char* page : kProtectedPages) {
    if (path == page) return true;
  }
  return false;
}

std::string protectUriOption(const std::string& passwordFile) {
  std::string option;
  for (const char* page : kProtectedPages) {
    if (!option.empty()) option += ",";
    option += std::string(page) + "=" + passwordFile;
  }
  return option;
}
