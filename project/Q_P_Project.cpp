#include "project/Q_P_Project.h"

#include <boost/algorithm/string/predicate.hpp>

bool Q_P_Project::hasValidProjectExtension(const std::string& name) {
  return boost::iends_with(name, ".q_p");
}

bool Q_P_Project::setFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty()) return false;
  m_oFiles[path] = bytes;
  return true;
}

bool Q_P_Project::getFile(const std::string& path, std::vector<uint8_t>& bytes) const {
  auto it = m_oFiles.find(path);
  if (it == m_oFiles.end()) return false;
  bytes = it->second;
  return true;
}

bool Q_P_Project::removeFile(const std::string& path) {
  // A folder goes with everything below it.
  const std::string folder = path + "/";
  bool removed = m_oFiles.erase(path) != 0;
  for (auto it = m_oFiles.lower_bound(folder);
       it != m_oFiles.end() && it->first.compare(0, folder.size(), folder) == 0;) {
    it = m_oFiles.erase(it);
    removed = true;
  }
  return removed;
}
