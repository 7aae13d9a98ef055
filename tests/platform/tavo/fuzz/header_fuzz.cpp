// Fuzzes the protocol header parser with any bytes. Checks that a parse
// either fails and leaves the header empty, or gives a header that ends at
// the first "/>" of the input, parses again from its own text to the same
// text, command, direction and protocol, and parses the same from the input
// cut right after it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tavo/TavoHeader.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "header invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TavoHeader h;
  h.setAttribute("OLD", "1");
  const int rc = h.fromBytes(data, size);
  if (rc != 0) {
    check(rc >= TavoHeader::kNoHeader && rc <= TavoHeader::kTooManyAttributes, "failure code");
    check(h.toString() == "<TAVO/>" && !h.hasAttribute("OLD"), "a failed parse leaves the header empty");
    return 0;
  }

  const size_t length = h.size();
  check(length >= 4 && length <= size, "size within the input");
  check(data[length - 2] == '/' && data[length - 1] == '>', "ends with />");
  const void* firstEnd = memmem(data, size, "/>", 2);
  check(firstEnd == data + length - 2, "ends at the first />");

  TavoHeader cut;
  check(cut.fromBytes(data, length) == 0 && cut.toString() == h.toString(), "the payload is not read");

  const std::string text = h.toString();
  if (text.size() < (1u << 20)) {
    TavoHeader back;
    check(back.fromString(text + "\x01payload") == 0, "its own text parses");
    check(back.toString() == text, "text round trip");
    check(back.size() == text.size(), "size of its own text");
    check(back.getCommand() == h.getCommand(), "command round trip");
    check(back.getDirection() == h.getDirection(), "direction round trip");
    check(back.getProtocol() == h.getProtocol(), "protocol round trip");
  }

  // Editing keeps the index and the order in step.
  std::string value;
  h.setAttribute("FUZZ_ADDED", "x");
  h.removeAttribute("DIR");
  check(!h.hasAttribute("DIR") && h.getAttribute("FUZZ_ADDED", value) == 0 && value == "x", "edits");
  // A built header is not bounded; the edit may have put it one past the bound.
  const std::string editedText = h.toString();
  TavoHeader edited;
  check(edited.fromBytes(reinterpret_cast<const uint8_t*>(editedText.data()), editedText.size(), SIZE_MAX) == 0 &&
            edited.toString() == editedText,
        "edited round trip");
  return 0;
}
