#pragma once
// How an open project came to be; teach-plus mode is 1 and 3.

#include <memory>
#include <vector>

#include "platform/idata/DeviceDataCollection.h"

namespace ProjectOpenMode {
enum Values { OPEN_NORMAL_MODE = 0, OPEN_TEACH_PLUS_PLAY = 1, CREATE_NORMAL = 2, CREATE_TEACH_PLUS = 3 };
inline bool isTeachPlus(Values mode) { return (mode & ~2) == 1; }
}  // namespace ProjectOpenMode

const char* toString(ProjectOpenMode::Values mode);

// The attachment of a project-load request: the device data collections of a
// project opened for teach-plus play, else null.
struct IpcOnlyParams {
  std::shared_ptr<DeviceDataCollectionList> collections;
};
