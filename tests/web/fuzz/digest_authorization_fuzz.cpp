// Random bytes as the Authorization header of a request: the parser, then the
// check of what it read against a login and this request, as the server runs it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/DigestAuthorization.h"
#include "web/DigestCheck.h"
#include "web/DigestNonces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DigestNonces nonces;
  static const std::string nonce = nonces.issue(0);
  const std::string header(reinterpret_cast<const char*>(data), size);
  DigestCredentials credentials;
  if (!bParseDigestAuthorization(header, credentials)) return 0;
  (void)bDigestUriNamesRequest(credentials.uri, "/projects.htm", nullptr);
  (void)bDigestUriNamesRequest(credentials.uri, "/a b.htm", "x=1");
  // Half the inputs on a nonce of ours, so the table is reached too.
  if (size % 2) credentials.nonce = nonce;
  (void)verifyDigest(credentials, "GET", "Glimmerbox", "0123456789abcdef0123456789abcdef", nonces,
                     static_cast<int64_t>(size % 400));
  return 0;
}
