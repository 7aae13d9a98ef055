/*
 * Splits a Digest login header into its fields in one pass from left to right.
 * bParseDigestAuthorization drives a Cursor over the text: first the scheme, then name=value pairs
 * between commas, each known name looked up in kFields and stored in the member listed there. It
 * judges the form only: a missing field stays empty, and the caller has to test for it. After a
 * refusal some fields may already be filled, so the credentials count only when the result is
 * true.
 */
#include "web/DigestAuthorization.h"

#include <cstddef>
#include <cstring>

namespace {

// Far above what any login sends; a longer header is no login of ours.
constexpr std::size_t kMaxHeader = 4096;

struct Field {
  const char* name;
  std::string DigestCredentials::*member;
};

constexpr Field kFields[] = {
    {"username", &DigestCredentials::username}, {"realm", &DigestCredentials::realm},
    {"nonce", &DigestCredentials::nonce},       {"uri", &DigestCredentials::uri},
    {"response", &DigestCredentials::response}, {"algorithm", &DigestCredentials::algorithm},
    {"qop", &DigestCredentials::qop},           {"nc", &DigestCredentials::nc},
    {"cnonce", &DigestCredentials::cnonce},
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool isTokenChar(char c) {
  // The two bounds drop control characters, blanks and DEL, and also bytes from 128 up, whether
  // char is signed or not.
  if (c <= ' ' || c >= 127) return false;
  return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Keeps a reference, so the text must outlive the cursor.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }
  void skipSpaces() {
    while (!atEnd() && isSpace(peek())) ++at_;
  }
  bool take(char c) {
    if (atEnd() || peek() != c) return false;
    ++at_;
    return true;
  }
  bool token(std::string& out) {
    const std::size_t start = at_;
    while (!atEnd() && isTokenChar(peek())) ++at_;
    out = text_.substr(start, at_ - start);
    return !out.empty();
  }
  // A quoted text with its backslash escapes undone; the opening quote is taken.
  bool quoted(std::string& out) {
    out.clear();
    while (!atEnd()) {
      char c = text_[at_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (atEnd()) return false;
        c = text_[at_++];
      }
      // Refused even after a backslash. verifyDigest passes these values on as C strings, which a
      // zero byte would cut short.
      if (c == '\0' || c == '\r' || c == '\n') return false;
      out += c;
    }
    return false;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

bool bParseDigestAuthorization(const std::string& header, DigestCredentials& out) {
  out = DigestCredentials{};
  if (header.size() > kMaxHeader) return false;
  Cursor cursor(header);
  cursor.skipSpaces();
  std::string scheme;
  if (!cursor.token(scheme) || !equalsIgnoringCase(scheme, "Digest")) return false;
  if (cursor.atEnd() || !isSpace(cursor.peek())) return false;
  bool seen[sizeof kFields / sizeof kFields[0]] = {};
  bool first = true;
  for (;;) {
    cursor.skipSpaces();
    // The end is fine after a pair or a comma, but not right after the scheme.
    if (cursor.atEnd()) return !first;
    if (!first) {
      // For a=1,,b=2 the first comma is taken here and the second makes the loop start over; the
      // next round takes that one and reads b.
      if (!cursor.take(',')) return false;
      cursor.skipSpaces();
      // Empty list elements are allowed between commas.
      if (cursor.atEnd() || cursor.peek() == ',') continue;
    }
    first = false;
    std::string name;
    std::string value;
    if (!cursor.token(name)) return false;
    cursor.skipSpaces();
    if (!cursor.take('=')) return false;
    cursor.skipSpaces();
    if (cursor.take('"') ? !cursor.quoted(value) : !cursor.token(value)) return false;
    for (std::size_t i = 0; i < sizeof kFields / sizeof kFields[0]; ++i) {
      if (!equalsIgnoringCase(name, kFields[i].name)) continue;
      // A name outside kFields is skipped, even when repeated; a known one may come once, whatever
      // the case of its letters.
      if (seen[i]) return false;
      seen[i] = true;
      out.*kFields[i].member = value;
    }
  }
}
