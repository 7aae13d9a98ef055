#include "project/ProjectWorkFolders.h"

#include <boost/filesystem/operations.hpp>

#include "utils/Debug.h"

namespace fs = boost::filesystem;

namespace ProjectWorkFolders {

fs::path parent() { return fs::temp_directory_path() / "ombrel-projects"; }

fs::path fresh() { return parent() / fs::unique_path("%%%%-%%%%-%%%%-%%%%"); }

void clear() {
  boost::system::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec) / "ombrel-projects";
  if (ec) return;
  std::size_t removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    boost::system::error_code removal;
    fs::remove_all(it->path(), removal);
    if (removal) {
      debugPrintf("Error: stale project folder (%s) cannot be removed: %s", it->path().c_str(),
                  removal.message().c_str());
    } else {
      ++removed;
    }
  }
  if (removed > 0) debugPrintf("Removed %zu stale project folders below %s", removed, folder.c_str());
}

}  // namespace ProjectWorkFolders
