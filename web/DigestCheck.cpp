/*
 * Decides whether a parsed Digest login fits the given ha1 and the request it came with.
 * verifyDigest recomputes the MD5 response, compares it, and then asks the nonce store about the
 * request count. It hashes the uri the client named without comparing it to the request, so a
 * caller also needs bDigestUriNamesRequest for that.
 */
#include "web/DigestCheck.h"

#include <civetweb.h>
#include <sodium.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "web/DigestNonces.h"

namespace {

constexpr std::size_t kHexDigest = 32;

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allHex(const std::string& text) {
  for (char c : text) {
    if (!isHex(c)) return false;
  }
  return true;
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// The eight hexadecimal digits of a request count, at least 1.
bool parseCount(const std::string& text, uint32_t& nc) {
  // Eight hexadecimal digits always fit 32 bits: "0000000a" is 10, and "00000000" is refused.
  if (text.size() != 8 || !allHex(text)) return false;
  nc = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return nc != 0;
}

}  // namespace

DigestVerdict verifyDigest(const DigestCredentials& c, const std::string& method,
                           const std::string& realm, const std::string& ha1,
                           DigestNonces& nonces, int64_t now) {
  uint32_t nc = 0;
  // The two length checks matter later: the comparison reads 32 characters of the response, and an
  // ha1 of another length, an empty one included, never passes.
  if (c.realm != realm || c.qop != "auth" || c.cnonce.empty() || c.nonce.empty() ||
      !(c.algorithm.empty() || equalsIgnoringCase(c.algorithm, "MD5")) || !parseCount(c.nc, nc) ||
      c.response.size() != kHexDigest || !allHex(c.response) || ha1.size() != kHexDigest) {
    return DigestVerdict::Refused;
  }
  char ha2[kHexDigest + 1];
  char expected[kHexDigest + 1];
  mg_md5(ha2, method.c_str(), ":", c.uri.c_str(), nullptr);
  // The hexadecimal text itself is hashed, so its letter case matters; mg_md5 writes lower case.
  const std::string ha1Lower = lowerCase(ha1);
  mg_md5(expected, ha1Lower.c_str(), ":", c.nonce.c_str(), ":", c.nc.c_str(), ":",
         c.cnonce.c_str(), ":", c.qop.c_str(), ":", ha2, nullptr);
  const std::string response = lowerCase(c.response);
  // Compares in constant time, so the duration does not tell how many characters match.
  if (sodium_memcmp(expected, response.data(), kHexDigest) != 0) return DigestVerdict::Refused;
  // Comes last, so a wrong response never reaches the nonce store. Stale means the response was
  // right but the store did not find the nonce and count fresh.
  return nonces.use(c.nonce, nc, now) == DigestNonces::Use::Fresh ? DigestVerdict::Passed
                                                                  : DigestVerdict::Stale;
}

// "/a%20b?x=1" fits the request path "/a b" with the query "x=1": the path is decoded first, the
// query compared as sent. Without a question mark the query must be null.
bool bDigestUriNamesRequest(const std::string& digestUri, const char* requestUri,
                            const char* queryString) {
  if (!requestUri) return false;
  const std::size_t mark = digestUri.find('?');
  const std::string path = digestUri.substr(0, mark);
  std::vector<char> decoded(path.size() + 1);
  const int n = mg_url_decode(path.c_str(), static_cast<int>(path.size()), decoded.data(),
                              static_cast<int>(decoded.size()), 0);
  if (n < 0 || std::string(decoded.data(), static_cast<std::size_t>(n)) != requestUri) return false;
  if (mark == std::string::npos) return queryString == nullptr;
  return queryString != nullptr && digestUri.compare(mark + 1, std::string::npos, queryString) == 0;
}
