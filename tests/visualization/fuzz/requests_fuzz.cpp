// Random bytes to every receiving side that verifies a visualization buffer: the
// evaluation half's two requests, and the Verifier of each table read back.
#include <cstddef>
#include <cstdint>

#include "MessageQueue/Message.h"
#include "platform/idata/IDataModApplication.h"
#include "visualization/VisualizationDSPImpl.h"

namespace fbs = WebVisualization::Fbs;

template <typename T>
static void verifyAs(const uint8_t* data, size_t size) {
  flatbuffers::Verifier v(data, size);
  if (v.VerifyBuffer<T>(nullptr)) (void)flatbuffers::GetRoot<T>(data);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WebVisualization::VisualizationDSPImpl dsp(nullptr);
  static IDataModApplication root;
  for (uint16_t command : {E_CMD_VISUALIZATION_GET_TREE_DATA, E_CMD_VISUALIZATION_GET_DEBUG_INFO}) {
    Message message;
    message.setData(data, size);
    dsp.receiveFromARM(message, command);
  }
  dsp.setIgnoreRunCounter(true);
  dsp.tick(&root);  // serialises whatever paths the request named
  verifyAs<fbs::TreeData>(data, size);
  verifyAs<fbs::NodesLists>(data, size);
  verifyAs<fbs::ResultNodes>(data, size);
  return 0;
}
