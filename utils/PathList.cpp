/*
 * Bulk queries and set arithmetic on the ordered paths. A folder and everything below it are
 * neighbours in the element-wise order, so a subtree is found by one search for its start and a
 * walk to the first path outside it. Filtering, copying and removing a subtree share these two
 * bounds, and the difference relies on both sets having the same order.
 */
#include "utils/PathList.h"

#include <algorithm>
#include <iterator>

PathList::PathList(const std::vector<std::string>& paths) : m_paths(paths.begin(), paths.end()) {}

namespace {

// True when p is folder or lies below it.
bool isBelow(const boost::filesystem::path& p, const boost::filesystem::path& folder) {
  auto element = p.begin();
  // Whole elements are compared, so /a-b is not below /a. A folder with no elements matches every
  // path.
  for (const boost::filesystem::path& part : folder) {
    if (element == p.end() || *element != part) return false;
    ++element;
  }
  return true;
}

}  // namespace

PathList::const_iterator PathList::endBelow(const path& folder) const {
  auto it = firstBelow(folder);
  while (it != m_paths.end() && isBelow(*it, folder)) ++it;
  return it;
}

PathList PathList::filter(const path& folder) const {
  PathList result;
  for (auto it = firstBelow(folder), end = endBelow(folder); it != end; ++it) {
    // The walk is sorted, so the hint at the end keeps inserts cheap. For folder /a, /a/b is kept;
    // /a itself and /a/b/c are not.
    if (it->parent_path() == folder) result.m_paths.insert(result.m_paths.end(), *it);
  }
  return result;
}

PathList PathList::below(const path& folder) const {
  PathList result;
  result.m_paths.insert(firstBelow(folder), endBelow(folder));
  return result;
}

void PathList::removeBelow(const path& folder) { m_paths.erase(firstBelow(folder), endBelow(folder)); }

PathList PathList::operator+(const PathList& other) const {
  PathList result(*this);
  result.m_paths.insert(other.m_paths.begin(), other.m_paths.end());
  return result;
}

PathList PathList::operator-(const PathList& other) const {
  PathList result;
  std::set_difference(m_paths.begin(), m_paths.end(), other.m_paths.begin(), other.m_paths.end(),
                      std::inserter(result.m_paths, result.m_paths.end()));
  return result;
}
