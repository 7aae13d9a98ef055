#include "utils/PathList.h"

#include <algorithm>
#include <iterator>

PathList::PathList(const std::vector<std::string>& paths) : m_paths(paths.begin(), paths.end()) {}

PathList PathList::filter(const path& folder) const {
  PathList result;
  for (const path& p : m_paths) {
    if (p.parent_path() == folder) result.m_paths.insert(result.m_paths.end(), p);
  }
  return result;
}

PathList PathList::below(const path& folder) const {
  PathList result;
  // Element-wise order: everything below folder follows it directly.
  for (auto it = m_paths.lower_bound(folder); it != m_paths.end(); ++it) {
    auto element = it->begin();
    bool inside = true;
    for (const path& part : folder) {
      if (element == it->end() || *element != part) {
        inside = false;
        break;
      }
      ++element;
    }
    if (!inside) break;
    result.m_paths.insert(result.m_paths.end(), *it);
  }
  return result;
}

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
