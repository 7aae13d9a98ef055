// Random bytes to every receiving side that verifies a visualization buffer: the
// evaluation half's two requests, the browser's request body, and the Verifier of
// each table read back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "MessageQueue/Message.h"
#include "platform/idata/IDataModApplication.h"
#include "utils/Env.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization/VisualizationDSPImpl.h"
#include "visualization_generated.h"

namespace fbs = WebVisualization::Fbs;

template <typename T>
static void verifyAs(const uint8_t* data, size_t size) {
  flatbuffers::Verifier v(data, size);
  if (v.VerifyBuffer<T>(nullptr)) (void)flatbuffers::GetRoot<T>(data);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto clock = std::make_shared<SteadyMsClock>();  // both halves', as in the program
  static WebVisualization::VisualizationDSPImpl dsp(nullptr, *clock);
  static IDataModApplication root;
  for (uint16_t command : {E_CMD_VISUALIZATION_GET_TREE_DATA, E_CMD_VISUALIZATION_GET_DEBUG_INFO}) {
    Message message;
    message.setData(data, size);
    dsp.receiveFromARM(message, command);
  }
  // The browser half without command thread: its requests fail at once. The
  // project list would read the host's card folder, so that kind is left out.
  static WebVisualization::VisualizationARMImpl browser(nullptr, Env::real().files(), clock);
  flatbuffers::Verifier request(data, size);
  if (!request.VerifyBuffer<fbs::Request>(nullptr) ||
      flatbuffers::GetRoot<fbs::Request>(data)->content_type() != fbs::RequestContent_GetProjectFiles) {
    (void)browser.processWebRequest(std::vector<uint8_t>(data, data + size));
  }
  dsp.setIgnoreRunCounter(true);
  dsp.tick(&root);  // serialises whatever paths the request named
  verifyAs<fbs::TreeData>(data, size);
  verifyAs<fbs::NodesLists>(data, size);
  verifyAs<fbs::ResultNodes>(data, size);
  return 0;
}
