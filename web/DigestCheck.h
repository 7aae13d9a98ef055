#pragma once
// Whether digest credentials prove the password of a login for one request:
// qop=auth with MD5, the response compared in constant time, the nonce one of
// the server's, fresh and with a request count above its last.

#include <cstdint>
#include <string>

#include "web/DigestAuthorization.h"

class DigestNonces;

enum class DigestVerdict {
  Passed,
  Refused,  // wrong, malformed or for another realm
  Stale     // right for the password, but the nonce may not be used (again)
};

// `ha1` is the login's entry in the password file. The request count is taken
// only when the response is right.
DigestVerdict verifyDigest(const DigestCredentials& credentials, const std::string& method,
                           const std::string& realm, const std::string& ha1,
                           DigestNonces& nonces, int64_t now);

// Whether the header's `uri` names this request: its path decoded as the server
// decodes `requestUri`, its query as sent.
bool bDigestUriNamesRequest(const std::string& digestUri, const char* requestUri,
                            const char* queryString);
