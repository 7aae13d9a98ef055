#pragma once
// What the browser half knows about the browser that polls it: the enable window,
// subscriptions, layout, language, notifications, project flags and the last
// payloads of the evaluation side. One page lock guards every field; the three
// data channels lock themselves so that large payloads move without it. Lock
// order: page lock, then a channel's write mutex, then its read mutex.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utils/Mutex.h"
#include "visualization/DBuffer.h"
#include "visualization/Timer.h"

namespace WebVisualization {

// Decimal text of `n` ("0" for zero); empty if formatting fails.
std::string uintToString(uint32_t n);

class Page {
 public:
  struct Notification {
    std::string message;
    uint32_t created = 0;   // page-clock ms when pushed
    uint64_t lifetime = 0;  // ms it stays listed; 2^32 or more: for ever
    bool isError = false;
    // The age is taken modulo 2^32, so the test holds across the clock's wrap.
    bool HasExpired(uint32_t nowMs) const;
  };
  using DataChannel = DBuffer<std::vector<uint8_t>>;

  // Most subscriptions addSubscription() lets the list hold.
  static constexpr size_t kMaxSubscriptions = 50;
  // How long after the last setEnabled(true) the page counts as enabled.
  static constexpr uint32_t kEnableWindowMs = 3000;

  Page();
  // Both timers read `clock` (nullptr: the steady clock).
  explicit Page(std::shared_ptr<const MsClock> clock);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  bool isEnabled();
  void setEnabled(bool enabled);

  uint64_t currentPackageID() const;
  void setCurrentPackageID(uint64_t id);
  uint64_t lastDataTimeStamp() const;
  void setLastDataTimeStamp(uint64_t ms);

  // Started once at construction and never restarted.
  const Timer& timer() const { return m_oPageClock; }

  std::vector<std::string> subscriptions() const;
  void copySubscribers(const std::vector<std::string>& list);
  void addSubscription(const std::string& path);
  void removeSubscription(const std::string& path);
  std::set<std::string> uniqueSubscriptions() const;

  std::vector<std::string> getStaticImages() const;
  void copyStaticImages(const std::vector<std::string>& list);

  std::string layoutData() const;
  // Always gives a new layout id and sets the unsaved flag, even for the same text.
  void setLayoutData(const std::string& text);
  std::string layoutID() const;

  std::string language() const;
  void setLanguage(const std::string& text);
  std::string projectFile() const;
  void setProjectFile(const std::string& name);

  bool hasUnsavedChanges() const;
  void setHasUnsavedChanges(bool unsaved);
  bool isSavingProject() const;
  void setSavingProject(bool saving);
  bool isOpeningProject() const;
  void setOpeningProject(bool opening);

  void pushError(const std::string& message, uint64_t lifetimeMs);
  void pushNotification(const std::string& message, uint64_t lifetimeMs);
  // Drops the expired entries, then returns the rest, oldest first.
  std::vector<Notification> getNotificationList();

  // Back to the start state; the project file name and the two node lists stay,
  // and the notifications stay unless `dropNotifications`.
  void reset(bool dropNotifications);

  DataChannel& treeDataChannel() { return m_oTreeData; }
  DataChannel& outputNodesDataChannel() { return m_oOutputNodes; }
  DataChannel& overlayNodesDataChannel() { return m_oOverlayNodes; }

 private:
  void push(const std::string& message, uint64_t lifetimeMs, bool isError);

  mutable RecursiveMutex m_oMutex;
  bool m_bEnabled GUARDED_BY(m_oMutex) = false;
  Timer m_oEnableTimer GUARDED_BY(m_oMutex);
  uint64_t m_u64CurrentPackageID GUARDED_BY(m_oMutex) = 0;
  uint64_t m_u64LastDataTimeStamp GUARDED_BY(m_oMutex) = 0;
  std::vector<std::string> m_vSubscriptions GUARDED_BY(m_oMutex);
  std::vector<Notification> m_vNotifications GUARDED_BY(m_oMutex);
  std::string m_oLayoutData GUARDED_BY(m_oMutex);
  std::string m_oLayoutID GUARDED_BY(m_oMutex);
  std::string m_oLanguage GUARDED_BY(m_oMutex);
  std::string m_oProjectFile GUARDED_BY(m_oMutex);
  // Lock themselves.
  DataChannel m_oOutputNodes;
  DataChannel m_oOverlayNodes;
  DataChannel m_oTreeData;
  // Written only by the constructor, before any other thread sees the page.
  const Timer m_oPageClock;
  bool m_bHasUnsavedChanges GUARDED_BY(m_oMutex) = false;
  bool m_bSavingProject GUARDED_BY(m_oMutex) = false;
  bool m_bOpeningProject GUARDED_BY(m_oMutex) = false;
  std::vector<std::string> m_vStaticImages GUARDED_BY(m_oMutex);
};

}  // namespace WebVisualization
