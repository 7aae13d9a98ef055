#include "project/ProjectWorkFolders.h"

#include <map>
#include <memory>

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
  }
  void dropRemover(const FolderRemover* remover) {
    MutexLock lock(m_oMutex);
    if (m_poRemover == remover) m_poRemover = nullptr;
  }
  bool removeLater(int within, const std::string& name) {
    MutexLock lock(m_oMutex);
    return m_poRemover != nullptr && m_poRemover->removeLater(within, name);
  }

 private:
  Mutex m_oMutex;
  std::map<fs::path, std::unique_ptr<LockedTempFolder>> m_oFolders GUARDED_BY(m_oMutex);
  FolderRemover* m_poRemover GUARDED_BY(m_oMutex) = nullptr;  // the living BackgroundRemoval's
};

Folders& folders() {
  static Folders instance;
  return instance;
}

}  // namespace

fs::path parent() { return folders().in(fs::temp_directory_path()).folder(); }

int parentFolder() { return folders().in(fs::temp_directory_path()).fd(); }

fs::path fresh() { return parent() / fs::unique_path("%%%%-%%%%-%%%%-%%%%"); }

void removeStale() {
  try {
    const LockedTempFolder& own = folders().in(fs::temp_directory_path());
    const std::size_t removed = own.removeStale();
    if (removed > 0) {
      debugPrintf("Removed %zu stale project folders below %s", removed,
                  own.folder().parent_path().c_str());
    }
  } catch (const fs::filesystem_error& e) {
    debugPrintf("Error: no project folder of our own: %s", e.what());
  }
}

BackgroundRemoval::BackgroundRemoval() { folders().setRemover(&m_oRemover); }

// Handed over no more; what was is removed before the remover's thread ends.
BackgroundRemoval::~BackgroundRemoval() { folders().dropRemover(&m_oRemover); }

bool removeLater(int within, const std::string& name) {
  return within >= 0 && folders().removeLater(within, name);
}

}  // namespace ProjectWorkFolders
