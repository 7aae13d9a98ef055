#pragma once
// A node of the evaluation data tree: a named node with a parent, an ordered list
// of children and an optional link to the node that supplies its value.
// Not thread-safe: callers hold g_RunMutex, except for vAbort.

#include <atomic>
#include <typeinfo>
#include <string>
#include <vector>

namespace Device {
class Manager;
}

class IDataMod;

// Access of a node's value: 0 and 1 take values, 2 are results.
enum eI_IO_TYPE : int {
  E_IO_TYPE_INPUT = 0,
  E_IO_TYPE_LINKABLE_INPUT = 1,
  E_IO_TYPE_RESULT = 2,
};

class IData {
 public:
  static constexpr int kStateOk = 0;
  static constexpr int kStateError = 3;
  static constexpr int kStateNotAvailable = 5;
  static constexpr int kRunModeNormal = 5;

  explicit IData(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT);
  IData(const IData&) = delete;
  IData& operator=(const IData&) = delete;
  // Removes the node from its tree and destroys its subtree; links to it are reset.
  virtual ~IData();

  // Creates a node of a known class (its default description is the class's own),
  // or null for an unknown class name.
  static IData* poCreateIData(const std::string& className);
  // Makes a class known to poCreateIData and poCopy (for classes of other
  // libraries, such as the spreadsheet module). Call before threads start.
  static bool bRegisterClass(const std::string& className, const std::type_info& type,
                             IData* (*make)(const std::string& description));
  // The name poCreateIData knows the node's own class by; empty for another class.
  static std::string oClassNameOf(const IData& node);
  // Every class name poCreateIData knows, sorted.
  static std::vector<std::string> oKnownClassNames();
  // A copy of this node and its subtree, outside any tree and without links;
  // null when the node's class is not known to poCreateIData.
  IData* poCopy() const;
  // True while `node` is a live node.
  static bool bValidate(const IData* node);

  // Structure. Each insertion takes a node that has no parent; the tree owns it.
  IData* poGetParent() const { return m_poParent; }
  IData* poGetChild() const { return m_oChildren.empty() ? nullptr : m_oChildren.front(); }
  IData* poGetNext() const;
  IData* poGetRoot();
  // The nearest module at or above this node, or null.
  IDataMod* poGetModule();
  const std::vector<IData*>& children() const { return m_oChildren; }
  // The first child of that description, or null.
  IData* poGetChildNamed(const std::string& description) const;
  void vAppendChild(IData* node);
  void vAppend(IData* node);
  void vInsert(IData* node, bool before);
  // Puts the children in the order given, which must hold each of them once;
  // false, and nothing changed, for any other list.
  bool bSetChildOrder(std::vector<IData*> order);

  // Descriptions joined by "." from the root down: "Module Application.Run Counter".
  std::string oGetPath() const;
  // The node at a full path of the tree this node belongs to, or null.
  IData* poGetIDataByPath(const std::string& path);
  const std::string& oGetDescription() const { return m_oDescription; }
  void oSetDescription(const std::string& description) { m_oDescription = description; }

  // The node whose value counts: the link source when linked, else this node.
  // The flag is accepted for either reading and changes nothing.
  IData* oGetDynamic(bool flag);
  const IData* oGetDynamic(bool flag) const;
  bool bIsDynamic() const { return m_poDynamic != nullptr; }
  void vSetDynamic(IData* source);
  void vResetDynamic();

  eI_IO_TYPE eGetIoType() const { return m_eIoType; }
  void vSetIoType(eI_IO_TYPE type) { m_eIoType = type; }
  int s32GetState() const { return m_s32State; }
  void vSetState(int state) { m_s32State = state; }

  // One evaluation run is vRun then vPostRun, both with run mode 5.
  virtual void vRun(int mode);
  virtual void vPostRun(int mode);
  virtual void vChanged(int mode);
  // Safe while a run is in progress on another thread.
  virtual void vAbort(int mode);
  virtual void vAfterDelete(int mode);
  virtual std::string oValueAsText() const { return std::string(); }
  // Takes the value of a node of the same class (for poCopy); nothing by default.
  virtual void vCopyValueFrom(const IData&) {}

  // Display settings of the browser.
  void vSetGuiVisible(bool visible, int level) {
    m_bGuiVisible = visible;
    m_s32GuiLevel = level;
  }
  bool bGuiVisible() const { return m_bGuiVisible; }
  int s32GuiLevel() const { return m_s32GuiLevel; }
  void vSetUseForColorMarking(bool on, bool) { m_bColorMarking = on; }
  bool bUseForColorMarking() const { return m_bColorMarking; }
  // The node's option text ("NAME:Hide", "NAME:NoLink", ...).
  const std::string& oGetOptions() const { return m_oOptions; }
  void vSetOptions(const std::string& options) { m_oOptions = options; }

  bool bAbortRequested() const { return m_bAbort.load(); }
  bool bCheckNodesProcessedLevelDeep() const;

  // Process-wide settings of the library, made once at start.
  static void setDeviceManager(Device::Manager& manager) { m_manager = &manager; }
  static void setIsOmbrel(bool on) { s_bIsOmbrel = on; }
  static void setConnectToDevice(bool on) { s_bConnectToDevice = on; }
  static bool bConnectToDevice() { return s_bConnectToDevice; }
  static void setTeachPlusPlayMode(bool on) { s_bTeachPlusPlayMode = on; }
  static bool bIsTeachPlusPlayMode() { return s_bTeachPlusPlayMode; }
  static Device::Manager* m_manager;  // may be null

 protected:
  bool m_bProcessed = false;  // set by a run, cleared by a change

 private:
  bool bIsSelfOrAncestorOf(const IData* node) const;
  void vDetach();
  void vAdopt(IData* node, std::vector<IData*>::iterator at);

  IData* m_poParent = nullptr;
  std::vector<IData*> m_oChildren;   // owned
  std::string m_oDescription;
  IData* m_poDynamic = nullptr;      // link source, not owned
  std::vector<IData*> m_oDependents; // nodes linked to this one
  eI_IO_TYPE m_eIoType;
  int m_s32State = kStateOk;
  bool m_bGuiVisible = true;
  int m_s32GuiLevel = 0;
  bool m_bColorMarking = false;
  std::string m_oOptions;
  std::atomic<bool> m_bAbort{false};  // atomic

  static std::atomic<bool> s_bIsOmbrel;           // atomic
  static std::atomic<bool> s_bConnectToDevice;    // atomic
  static std::atomic<bool> s_bTeachPlusPlayMode;  // atomic
};
