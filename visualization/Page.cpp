/*
 * Holds the state kept for one browser page: whether it is enabled, its subscriptions, layout,
 * language, project flags and notifications. That state is read and changed under m_oMutex, and
 * the getters return copies, so a caller can go on using a result after the lock is gone. Being
 * enabled lapses with time unless setEnabled(true) is called again. Notifications gather through
 * push and leave when getNotificationList finds them expired, or on a reset that asks for it. The
 * constructor takes its start values from reset too.
 */
#include "visualization/Page.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace WebVisualization {

namespace {
const char kStartLayout[] = "<Layout/>";
const char kStartLanguage[] = "English";
}  // namespace

std::string uintToString(uint32_t n) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(n));
  // A 32-bit number has at most ten digits and fits; a failed conversion gives an empty string.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return std::string();
  return std::string(text, static_cast<size_t>(length));
}

// The subtraction is cut to 32 bits so that the age stays right when the millisecond counter
// wraps: created at 4294967290 and read at 10 gives 16. A lifetime of 0 has expired at once, and
// one beyond 32 bits is never reached.
bool Page::Notification::HasExpired(uint32_t nowMs) const {
  const uint64_t age = static_cast<uint32_t>(nowMs - created);
  return age >= lifetime;
}

Page::Page() : Page(nullptr) {}

Page::Page(std::shared_ptr<const MsClock> clock) : m_oEnableTimer(clock), m_oPageClock(clock) {
  // The timers are already constructed here, which reset relies on when it takes the layout ID
  // from m_oPageClock.
  reset(false);
}

// Not a plain getter: the first call at or after kEnableWindowMs clears the flag, and it stays
// cleared until setEnabled(true).
bool Page::isEnabled() {
  RecursiveMutexLock lock(m_oMutex);
  if (m_bEnabled && m_oEnableTimer.getMs() >= kEnableWindowMs) m_bEnabled = false;
  return m_bEnabled;
}

void Page::setEnabled(bool enabled) {
  RecursiveMutexLock lock(m_oMutex);
  // Each enabling restarts the window, even when the page is already enabled; disabling leaves the
  // timer alone.
  if (enabled) m_oEnableTimer.vProcessTimeStart();
  m_bEnabled = enabled;
}

uint64_t Page::currentPackageID() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_u64CurrentPackageID;
}

void Page::setCurrentPackageID(uint64_t id) {
  RecursiveMutexLock lock(m_oMutex);
  m_u64CurrentPackageID = id;
}

uint64_t Page::lastDataTimeStamp() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_u64LastDataTimeStamp;
}

void Page::setLastDataTimeStamp(uint64_t ms) {
  RecursiveMutexLock lock(m_oMutex);
  m_u64LastDataTimeStamp = ms;
}

std::vector<std::string> Page::subscriptions() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_vSubscriptions;
}

// Replaces the whole list and, unlike addSubscription, does not mark the page as having unsaved
// changes.
void Page::copySubscribers(const std::vector<std::string>& list) {
  RecursiveMutexLock lock(m_oMutex);
  m_vSubscriptions = list;
}

// Duplicates are kept, so one path may be listed several times. An empty path or a full list
// changes nothing, not even the unsaved flag.
void Page::addSubscription(const std::string& path) {
  if (path.empty()) return;
  RecursiveMutexLock lock(m_oMutex);
  if (m_vSubscriptions.size() >= kMaxSubscriptions) return;
  m_vSubscriptions.push_back(path);
  m_bHasUnsavedChanges = true;
}

void Page::removeSubscription(const std::string& path) {
  if (path.empty()) return;
  RecursiveMutexLock lock(m_oMutex);
  // Takes out every copy of the path, however often it was added.
  m_vSubscriptions.erase(std::remove(m_vSubscriptions.begin(), m_vSubscriptions.end(), path),
                         m_vSubscriptions.end());
  m_bHasUnsavedChanges = true;
}

// Collapses the duplicates and sorts: b, a, b becomes a, b.
std::set<std::string> Page::uniqueSubscriptions() const {
  RecursiveMutexLock lock(m_oMutex);
  return std::set<std::string>(m_vSubscriptions.begin(), m_vSubscriptions.end());
}

std::vector<std::string> Page::getStaticImages() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_vStaticImages;
}

void Page::copyStaticImages(const std::vector<std::string>& list) {
  RecursiveMutexLock lock(m_oMutex);
  m_vStaticImages = list;
}

std::string Page::layoutData() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_oLayoutData;
}

void Page::setLayoutData(const std::string& text) {
  RecursiveMutexLock lock(m_oMutex);
  m_oLayoutData = text;
  // The ID is the time of the change, not a digest of the text, so setting the same layout again
  // later still gives a new ID.
  m_oLayoutID = uintToString(m_oPageClock.getMs());
  m_bHasUnsavedChanges = true;
}

std::string Page::layoutID() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_oLayoutID;
}

std::string Page::language() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_oLanguage;
}

void Page::setLanguage(const std::string& text) {
  RecursiveMutexLock lock(m_oMutex);
  m_oLanguage = text;
}

std::string Page::projectFile() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_oProjectFile;
}

void Page::setProjectFile(const std::string& name) {
  RecursiveMutexLock lock(m_oMutex);
  m_oProjectFile = name;
}

bool Page::hasUnsavedChanges() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_bHasUnsavedChanges;
}

void Page::setHasUnsavedChanges(bool unsaved) {
  RecursiveMutexLock lock(m_oMutex);
  m_bHasUnsavedChanges = unsaved;
}

bool Page::isSavingProject() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_bSavingProject;
}

void Page::setSavingProject(bool saving) {
  RecursiveMutexLock lock(m_oMutex);
  m_bSavingProject = saving;
}

bool Page::isOpeningProject() const {
  RecursiveMutexLock lock(m_oMutex);
  return m_bOpeningProject;
}

void Page::setOpeningProject(bool opening) {
  RecursiveMutexLock lock(m_oMutex);
  m_bOpeningProject = opening;
}

void Page::pushError(const std::string& message, uint64_t lifetimeMs) {
  push(message, lifetimeMs, true);
}

void Page::pushNotification(const std::string& message, uint64_t lifetimeMs) {
  push(message, lifetimeMs, false);
}

void Page::push(const std::string& message, uint64_t lifetimeMs, bool isError) {
  RecursiveMutexLock lock(m_oMutex);
  // Stamped from the same clock that getNotificationList reads, as HasExpired needs to compare the
  // two times.
  m_vNotifications.push_back(Notification{message, m_oPageClock.getMs(), lifetimeMs, isError});
}

// Drops the expired entries and returns a copy of the rest. Reading does not use them up: a live
// notification is returned by each call until its lifetime ends.
std::vector<Page::Notification> Page::getNotificationList() {
  RecursiveMutexLock lock(m_oMutex);
  const uint32_t now = m_oPageClock.getMs();
  m_vNotifications.erase(std::remove_if(m_vNotifications.begin(), m_vNotifications.end(),
                                        [now](const Notification& n) { return n.HasExpired(now); }),
                         m_vNotifications.end());
  return m_vNotifications;
}

// The project file name is kept, and notifications survive unless the caller asks to drop them.
void Page::reset(bool dropNotifications) {
  RecursiveMutexLock lock(m_oMutex);
  m_bEnabled = false;
  m_oLanguage = kStartLanguage;
  m_u64CurrentPackageID = 0;
  m_u64LastDataTimeStamp = 0;
  m_vSubscriptions.clear();
  // Written directly rather than through setLayoutData, which would mark the start layout as an
  // unsaved change.
  m_oLayoutData = kStartLayout;
  m_oLayoutID = uintToString(m_oPageClock.getMs());
  // The node lists describe the tree, not the browser: the last ones stay until
  // the evaluation half's next ones replace them, so that while a large tree's
  // lists are built the browser is not answered with none.
  m_oTreeData.clear();
  m_bHasUnsavedChanges = false;
  m_bOpeningProject = false;
  m_bSavingProject = false;
  if (dropNotifications) m_vNotifications.clear();
  m_vStaticImages.clear();
}

}  // namespace WebVisualization
