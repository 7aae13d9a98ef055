#include "project/ProjectWorkFolders.h"

#include <map>
#include <memory>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"
#include "utils/LockedTempFolder.h"
#include "utils/Mutex.h"

namespace fs = boost::filesystem;

namespace ProjectWorkFolders {

namespace {

constexpr const char* kPrefix = "ombrel-projects";

// One folder per temporary folder the process has used (TMPDIR may change
// under tests); they live until the process ends.
class Folders {
 public:
  const LockedTempFolder& in(const fs::path& temporary) {
    MutexLock lock(m_oMutex);
    std::unique_ptr<LockedTempFolder>& folder = m_oFolders[temporary];
    if (!folder) folder = std::make_unique<LockedTempFolder>(temporary, kPrefix);
    return *folder;
  }

  void setRemover(FolderRemover* remover) {
    MutexLock lock(m_oMutex);
    m_poRemover = remover;
    handOverSetAside();
  }
  void dropRemover(const FolderRemover* remover) {
    MutexLock lock(m_oMutex);
    if (m_poRemover == remover) m_poRemover = nullptr;
  }
  // Locked across the call, so the remover outlives it; past the remover's
  // bound the removal is on this caller's time, and the next project waits
  // for it, which is the back-pressure meant.
  bool removeLater(int within, const std::string& name) {
    MutexLock lock(m_oMutex);
    return m_poRemover != nullptr && m_poRemover->removeLater(within, name, (folderOf(within) / name).string());
  }

  void setAside(const LockedTempFolder& own, std::vector<std::string> names) {
    MutexLock lock(m_oMutex);
    m_poSetAsideIn = &own;
    m_oSetAside = std::move(names);
  }
  void removeSetAside() {
    MutexLock lock(m_oMutex);
    m_bHandOver = true;
    handOverSetAside();
  }

 private:
  // The path of one of our folders, for the log.
  fs::path folderOf(int fd) REQUIRES(m_oMutex) {
    for (const auto& [temporary, folder] : m_oFolders) {
      if (folder->fd() == fd) return folder->folder();
    }
    return fs::path();
  }
  void handOverSetAside() REQUIRES(m_oMutex) {
    if (!m_bHandOver || m_poRemover == nullptr || m_poSetAsideIn == nullptr) return;
    for (const std::string& name : m_oSetAside) {
      m_poRemover->adopt(m_poSetAsideIn->fd(), name, (m_poSetAsideIn->folder() / name).string());
    }
    m_oSetAside.clear();
  }

  Mutex m_oMutex;
  std::map<fs::path, std::unique_ptr<LockedTempFolder>> m_oFolders GUARDED_BY(m_oMutex);
  FolderRemover* m_poRemover GUARDED_BY(m_oMutex) = nullptr;  // the living BackgroundRemoval's
  // What the start moved aside, until it says the ports listen and a remover lives.
  const LockedTempFolder* m_poSetAsideIn GUARDED_BY(m_oMutex) = nullptr;  // one of m_oFolders
  std::vector<std::string> m_oSetAside GUARDED_BY(m_oMutex);
  bool m_bHandOver GUARDED_BY(m_oMutex) = false;
};

Folders& folders() {
  static Folders instance;
  return instance;
}

}  // namespace

fs::path parent() { return folders().in(fs::temp_directory_path()).folder(); }

int parentFolder() { return folders().in(fs::temp_directory_path()).fd(); }

fs::path fresh() { return parent() / fs::unique_path("%%%%-%%%%-%%%%-%%%%"); }

void setAsideStale() {
  try {
    const LockedTempFolder& own = folders().in(fs::temp_directory_path());
    std::vector<std::string> names = own.moveStaleInside(FolderRemover::kAside);
    if (!names.empty()) {
      debugPrintf("Set %zu stale project folders aside into %s for removal", names.size(), own.folder().c_str());
    }
    folders().setAside(own, std::move(names));
  } catch (const fs::filesystem_error& e) {
    debugPrintf("Error: no project folder of our own: %s", e.what());
  }
}

void removeSetAside() { folders().removeSetAside(); }

BackgroundRemoval::BackgroundRemoval(Env& env) : m_oRemover(env) { folders().setRemover(&m_oRemover); }

// Handed over no more; what was is removed before the remover's thread ends.
BackgroundRemoval::~BackgroundRemoval() { folders().dropRemover(&m_oRemover); }

bool removeLater(int within, const std::string& name) {
  return within >= 0 && folders().removeLater(within, name);
}

}  // namespace ProjectWorkFolders
