// Random bytes to what the web server reads of a visualization body itself,
// before the browser half gets it: the kind that decides the login, and the
// password text of a change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/VisualizationRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> body(data, data + size);
  (void)bIsChangingKind(s32RequestKind(body));
  std::string text;
  (void)bEchoText(body, text);
  return 0;
}
