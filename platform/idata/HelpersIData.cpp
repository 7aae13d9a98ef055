/*
 * Finds nodes in a tree by class and acts on them. The device look-ups go through firstOf(), which
 * stops at the first node that passes a dynamic_cast and an optional test, while
 * notifyProjectLoad() visits the whole tree. A null root gives firstOf() an empty walk, so its
 * callers need no null check of their own. The walk keeps raw node pointers, so nothing done
 * during it may delete nodes.
 */
#include "platform/idata/HelpersIData.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/device/Manager.h"
#include "platform/idata/DefaultTree.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevCamera.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataModOcr.h"

IData* HelpersIData::poCreateDefaultTree(int kind, const std::vector<std::string>& identifiers) {
  if (kind < kFirstDefaultKind || kind > kLastDefaultKind) return nullptr;
  // The delay blocks the calling thread. Text that does not start with a number reads as 0, so it
  // adds no wait.
  if (const char* ms = std::getenv("OMBREL_TREE_BUILD_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(ms, nullptr, 10)));
  }
  return DefaultTree::poBuild(identifiers);
}

uint64_t HelpersIData::u64GetRealRunCounter(const IData* root) {
  const auto* application = dynamic_cast<const IDataModApplication*>(root);
  // Only the root itself is tried, not the nodes below it; the cast of a null root is null and
  // gives 0.
  return application != nullptr ? application->u64GetRunWord() : 0;
}

namespace {

// The test is a plain function pointer, which cannot capture anything, so the name to compare with
// travels separately as `key`.
template <typename T>
T* firstOf(IData* node, bool (*accept)(const T&, const std::string&) = nullptr,
           const std::string& key = std::string()) {
  HelpersIData::IDataTreeIterator nodes(node);
  while (IData* next = nodes.nextNode()) {
    T* found = dynamic_cast<T*>(next);
    if (found != nullptr && (accept == nullptr || accept(*found, key))) return found;
  }
  return nullptr;
}

bool bNamed(const IDataDevInput& device, const std::string& name) {
  return device.oGetDeviceName() == name;
}

}  // namespace

int HelpersIData::deviceTrigger(IData* root, const std::string& name, const std::string&) {
  IDataDevInput* device = name.empty() ? firstOf<IDataDevInput>(root)
                                       : firstOf<IDataDevInput>(root, bNamed, name);
  // The node found only proves that the tree has such a device; the trigger itself goes to the
  // manager shared by all nodes.
  if (device == nullptr || !IData::bConnectToDevice() || IData::m_manager == nullptr) return 0;
  return IData::m_manager->triggerDevice() ? 1 : 0;
}

IDataOcrFont* HelpersIData::poGetOcrFont(IData* root, const std::string& path) {
  IData* node = root != nullptr ? root->poGetIDataByPath(path) : nullptr;
  if (auto* module = dynamic_cast<IDataModOcr*>(node)) return module->poGetFont();
  return dynamic_cast<IDataOcrFont*>(node);
}

bool HelpersIData::saveOcrFontBinaryToMemory(IData* root, const std::string& path,
                                             std::vector<uint8_t>& bytes) {
  const IDataOcrFont* font = poGetOcrFont(root, path);
  if (font == nullptr) return false;
  font->vSaveToBuffer(bytes);
  return true;
}

bool HelpersIData::setDeviceAcquisition(IData* root, const std::string& name, const std::string& state) {
  // Checked before the search: any other spelling, "On" included, leaves the device as it was.
  if (state != "on" && state != "off") return false;
  IDataDevInput* device = firstOf<IDataDevInput>(root);
  if (device == nullptr || device->oGetDescription() != name) return false;
  device->vSetAcquiring(state == "on");
  return true;
}

IDataDevInput* HelpersIData::poGetModInputDevice(IData* root) {
  return firstOf<IDataDevInput>(root);
}

IDataDevCamera* HelpersIData::poGetCameraDevice(IData* root) {
  return firstOf<IDataDevCamera>(root);
}

InputCollectionBase* HelpersIData::getInputCollection(IData* root) {
  IDataDevInput* input = poGetModInputDevice(root);
  return input != nullptr ? input->getInputCollection() : nullptr;
}

void HelpersIData::notifyProjectLoad(IData* root) {
  if (root == nullptr) return;
  IDataTreeIterator nodes(root);
  for (IData* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
    if (auto* input = dynamic_cast<IDataDevInput*>(node)) {
      // The iterator has already stacked this node's children, so connecting must not remove nodes
      // from the tree.
      input->connectToDevice(input->oGetDeviceIdentifier(), true);
    }
  }
  // Counted last, when each input device has been told to connect.
  if (auto* application = dynamic_cast<IDataModApplication*>(root)) application->vCountLoadNotice();
}

int HelpersIData::eStringToLevel(const std::string& text) {
  static const char* const kLevels[] = {"Basic", "Advanced", "Expert"};
  for (int i = 0; i < 3; ++i) {
    // The index is the level, so the order of the table matters: "Expert" gives 2. Case counts.
    if (text == kLevels[i]) return i;
  }
  return -1;
}

void HelpersIData::checkTcpIpConnections(IData* root, bool) {
  if (firstOf<IDataDevComTcpIp>(root) == nullptr) return;
  // The proxy belongs to the class, not to the node found; the shared pointer keeps it alive
  // during the check.
  if (std::shared_ptr<ITcp> proxy = IDataDevComTcpIp::getProxy()) proxy->checkConnections();
}
