#pragma once
// Operations on a whole tree. Callers hold g_RunMutex.

#include <cstdint>
#include <string>
#include <vector>

#include "utils/TreeLockName.h"

class IData;
class IDataDevCamera;
class IDataDevInput;
class InputCollectionBase;
class IDataOcrFont;

class HelpersIData {
 public:
  // Device kinds of poCreateDefaultTree.
  static constexpr int kFirstDefaultKind = 201;
  static constexpr int kLastDefaultKind = 205;

  // A new tree for the device kind (DefaultTree.h). Null for an unknown kind. The identifiers name the devices to use.
  // Building takes the milliseconds named by OMBREL_TREE_BUILD_MS (default 0),
  // so tests can meet a slow project load.
  static IData* poCreateDefaultTree(int kind, const std::vector<std::string>& identifiers);

  // Runs of the tree so far (the application module's run word); 0 without one.
  static uint64_t u64GetRealRunCounter(const IData* root);

  // Triggers the input device of that name (the first one for an empty name):
  // non-zero when its sensor took the trigger, so that the next device step
  // delivers a frame. 0 without such a device, without a sensor, with the
  // sensor lost or when the process does not connect to devices. The stand-in
  // sensor has one trigger source: any selector reaches it. A null root is allowed.
  static int deviceTrigger(IData* root, const std::string& name, const std::string& selector);

  // The font of the OCR module at the path (or the font node at the path), or null.
  static IDataOcrFont* poGetOcrFont(IData* root, const std::string& path);
  // Appends the font file of that font (IDataOcrFont); false without one.
  static bool saveOcrFontBinaryToMemory(IData* root, const std::string& path,
                                        std::vector<uint8_t>& bytes);

  // Starts ("on") or stops ("off") the acquisition of the device node named
  // `name`; false for another state, no such device or no tree.
  static bool setDeviceAcquisition(IData* root, const std::string& name, const std::string& state);

  // The tree's input device (the first in the tree's order), or null; a null root is allowed.
  static IDataDevInput* poGetModInputDevice(IData* root);
  // The tree's camera device (the first in the tree's order), or null; a null root is allowed.
  static IDataDevCamera* poGetCameraDevice(IData* root);
  // The input collection of the tree's input device, or null (also before a
  // playback load).
  static InputCollectionBase* getInputCollection(IData* root) REQUIRES(g_RunMutex);
  // Tells a freshly loaded tree it was loaded: its input devices take up their
  // devices. A null root is allowed.
  static void notifyProjectLoad(IData* root) REQUIRES(g_RunMutex);
  // The level named by a text ("Basic", "Advanced", "Expert" give 0 to 2); -1
  // for any other text.
  static int eStringToLevel(const std::string& text);
  // Has the proxy of the tree's TCP output device, if the tree has one, check its
  // client connections. `notIdle`: the sensor delivered something this cycle.
  static void checkTcpIpConnections(IData* root, bool notIdle);

  // Depth first, the root first; the tree must not change during the walk.
  class IDataTreeIterator {
   public:
    explicit IDataTreeIterator(IData* root);
    IData* peekNode() const { return m_oStack.empty() ? nullptr : m_oStack.back(); }
    IData* nextNode();

   private:
    std::vector<IData*> m_oStack;
  };
  // The module (or camera or input device) above the node, or null.
  static IData* poModuleOf(const IData* node);
  static bool isGuiVisibilityAvailable(const IData* node);
  // The region of an image or point cloud (its "ROI" box child): x, y, width, height.
  static bool bRoiSize(const IData* node, double& a, double& b, double& w, double& h);
  // The origin point of an image's position child ("Position"), or null.
  static IData* poPositionOrigin(const IData* image);
};
