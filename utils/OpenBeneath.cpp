/*
 * Splits a relative path into checked elements, then walks them from descriptor to descriptor, so
 * renaming a folder already opened cannot redirect the rest of the walk. Both public functions run
 * elementsOf() before openFolders(); they differ in whether the last element is opened or only
 * named.
 */
#include "utils/OpenBeneath.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The elements of relative, or false (EINVAL) when it may leave the folder.
bool elementsOf(const boost::filesystem::path& relative, std::vector<std::string>& elements) {
  for (const boost::filesystem::path& element : relative) {
    if (element == "." || element.empty()) continue;
    if (element == ".." || element == "/" || relative.has_root_directory()) {
      errno = EINVAL;
      return false;
    }
    elements.push_back(element.string());
  }
  if (elements.empty()) errno = EINVAL;
  return !elements.empty();
}

// Opens the first count elements as folders.
UniqueFd openFolders(int folder, const std::vector<std::string>& elements, std::size_t count) {
  // A duplicate, so the caller's descriptor stays open while the walk replaces current; with a
  // count of 0 it is the result itself.
  UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && current.isValid(); ++i) {
    current = UniqueFd(::openat(current.get(), elements[i].c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

}  // namespace

UniqueFd openBeneath(int folder, const boost::filesystem::path& relative, int flags) {
  std::vector<std::string> elements;
  if (!elementsOf(relative, elements)) return UniqueFd();
  const UniqueFd parent = openFolders(folder, elements, elements.size() - 1);
  if (!parent.isValid()) return UniqueFd();
  return UniqueFd(::openat(parent.get(), elements.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd openParentBeneath(int folder, const boost::filesystem::path& relative, std::string& name) {
  std::vector<std::string> elements;
  if (!elementsOf(relative, elements)) return UniqueFd();
  // The last element is not looked at here, so it may be missing or a link.
  name = elements.back();
  return openFolders(folder, elements, elements.size() - 1);
}
