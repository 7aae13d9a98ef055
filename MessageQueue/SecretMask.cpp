/*
 * Replaces password values in markup text with "***". maskSecrets goes from each '<' to the next
 * '>' and has attributesOf list the attributes in between as offsets into the text. One pass over
 * that list finds out whether the element names a password, a second one replaces the values.
 * Names are compared without regard to case, and text without '<' comes back unchanged.
 */
#include "MessageQueue/SecretMask.h"

#include <cctype>
#include <cstddef>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/range/iterator_range.hpp>

namespace {

const char kMask[] = "***";

boost::iterator_range<std::string::const_iterator> part(const std::string& text,
                                                         std::size_t begin, std::size_t end) {
  return boost::make_iterator_range(text.begin() + begin, text.begin() + end);
}

bool containsNoCase(const std::string& text, std::size_t begin, std::size_t end,
                    const char* needle) {
  return boost::icontains(part(text, begin, end), needle);
}

bool equalsNoCase(const std::string& text, std::size_t begin, std::size_t end,
                  const char* word) {
  return boost::iequals(part(text, begin, end), word);
}

bool isNameChar(char c) {
  // The cast is needed because isalnum is undefined for negative values, which a plain char above
  // 0x7F can have.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':';
}

struct Attribute {
  // Half-open offsets into the whole text, the value without its quotes. They hold only until the
  // text in front of them changes length.
  std::size_t nameBegin, nameEnd, valueBegin, valueEnd;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Attributes name="value" or name='value' (blanks allowed around "=") of the
// element text in [begin, end).
std::vector<Attribute> attributesOf(const std::string& text, std::size_t begin, std::size_t end) {
  std::vector<Attribute> found;
  for (std::size_t eq = text.find('=', begin); eq != std::string::npos && eq + 1 < end;
       eq = text.find('=', eq + 1)) {
    std::size_t open = eq + 1;
    while (open < end && isBlank(text[open])) ++open;
    if (open >= end || (text[open] != '"' && text[open] != '\'')) continue;
    std::size_t nameEnd = eq;
    while (nameEnd > begin && isBlank(text[nameEnd - 1])) --nameEnd;
    std::size_t nameBegin = nameEnd;
    while (nameBegin > begin && isNameChar(text[nameBegin - 1])) --nameBegin;
    // Looks for the same quote that opened the value, so the other kind may occur inside it.
    const std::size_t close = text.find(text[open], open + 1);
    if (close == std::string::npos || close >= end) break;
    found.push_back({nameBegin, nameEnd, open + 1, close});
    // Continues behind the value, so that an '=' inside it is not taken for another attribute.
    eq = close;
  }
  return found;
}

}  // namespace

std::string maskSecrets(std::string text) {
  std::size_t begin = text.find('<');
  while (begin != std::string::npos) {
    std::size_t end = text.find('>', begin);
    if (end == std::string::npos) end = text.size();
    const std::vector<Attribute> attrs = attributesOf(text, begin, end);
    // Settled over all attributes before anything is replaced, since VALUE may stand in front of
    // the NAME that makes it secret.
    bool namesPassword = false;
    for (const Attribute& a : attrs) {
      if (equalsNoCase(text, a.nameBegin, a.nameEnd, "name") &&
          containsNoCase(text, a.valueBegin, a.valueEnd, "passw"))
        namesPassword = true;
    }
    // Replace from the back so earlier offsets stay valid.
    std::ptrdiff_t shift = 0;
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
      const bool secret = equalsNoCase(text, it->nameBegin, it->nameEnd, "pwd") ||
                          containsNoCase(text, it->nameBegin, it->nameEnd, "passw") ||
                          (namesPassword && equalsNoCase(text, it->nameBegin, it->nameEnd, "value"));
      if (!secret) continue;
      const std::size_t length = it->valueEnd - it->valueBegin;
      text.replace(it->valueBegin, length, kMask);
      // Signed, as the text may shrink or grow: a value of 6 characters gives -3, an empty one +3.
      // sizeof counts the closing zero byte, hence the -1.
      shift += static_cast<std::ptrdiff_t>(sizeof kMask - 1) - static_cast<std::ptrdiff_t>(length);
    }
    // Moves `end` back onto the same '>': in <A PWD="secret"> it goes from 15 to 12. Without this
    // the search could resume inside or beyond the next element.
    end += shift;
    begin = end < text.size() ? text.find('<', end) : std::string::npos;
  }
  return text;
}
