#pragma once
// The fields of a digest "Authorization" header (RFC 7616, qop=auth). The
// header comes from the network: anything malformed is refused whole.

#include <string>

struct DigestCredentials {
  std::string username;
  std::string realm;
  std::string nonce;
  std::string uri;
  std::string response;
  std::string algorithm;  // empty when the client named none (MD5)
  std::string qop;
  std::string nc;
  std::string cnonce;
};

// Fills `out` from a header value of the form `Digest name=value, ...`; false
// when the scheme is another, a parameter repeats, a quoted text is unterminated,
// or the header is longer than a login needs.
bool bParseDigestAuthorization(const std::string& header, DigestCredentials& out);
