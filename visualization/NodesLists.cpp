#include "visualization/NodesLists.h"

#include <typeinfo>

#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasic.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataModRegionPointcloud.h"
#include "platform/idata/IDataPointcloudXYZI.h"

namespace {

constexpr size_t kReserve = 250;

// Read-only, shown, and not marked hidden or unlinkable.
bool passesCommonTests(const IData* node) {
  const std::string& options = node->oGetOptions();
  if (options.find("NAME:Hide") != std::string::npos) return false;
  if (options.find("NAME:NoLink") != std::string::npos) return false;
  if (node->eGetIoType() != E_IO_TYPE_RESULT) return false;
  return HelpersIData::isGuiVisibilityAvailable(node);
}

template <typename T>
bool is(const IData* node) {
  return dynamic_cast<const T*>(node) != nullptr;
}

}  // namespace

bool allowedInOutputList(IData* node) {
  if (node == nullptr || !passesCommonTests(node)) return false;
  return is<IDataBasic>(node) || is<IDataImage>(node) || is<IDataPointcloudXYZI>(node);
}

bool allowedInOverlaysList(IData* node) {
  if (node == nullptr) return false;
  if (const auto* region = dynamic_cast<const IDataModRegionPointcloud*>(node)) {
    return region->record().u64Value != 0;
  }
  if (!passesCommonTests(node)) return false;
  return is<IDataGeo>(node) || isOverlayImageChannel(node);
}

bool isOverlayImageChannel(IData* node) {
  if (!is<IDataImageChannel>(node)) return false;
  const IData* module = HelpersIData::poModuleOf(node);
  return !is<IDataDevCamera>(module) && !is<IDataDevInput>(module);
}

void generateNodesLists(IData& root, std::vector<LocalListEntry>& results,
                        std::vector<LocalListEntry>& overlays) {
  results.reserve(kReserve);
  overlays.reserve(kReserve);
  HelpersIData::IDataTreeIterator it(&root);
  while (it.peekNode() != nullptr) {
    IData* node = it.nextNode();
    if (allowedInOverlaysList(node)) {
      overlays.push_back({node->oGetPath(), typeid(*node).name()});
    } else if (allowedInOutputList(node)) {
      results.push_back({node->oGetPath(), typeid(*node).name()});
    }
  }
}
