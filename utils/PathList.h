#pragma once
// An ordered set of paths, compared element by element (/a/b sorts before
// /a/b/x, which sorts before /a-b). Paths are not normalised: a/./b and a/b
// are different members.

#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class PathList {
 public:
  using path = boost::filesystem::path;
  using const_iterator = std::set<path>::const_iterator;
  using iterator = std::set<path>::iterator;

  PathList() = default;
  explicit PathList(const std::vector<std::string>& paths);

  std::size_t size() const { return m_paths.size(); }
  iterator begin() { return m_paths.begin(); }
  iterator end() { return m_paths.end(); }
  const_iterator begin() const { return m_paths.begin(); }
  const_iterator end() const { return m_paths.end(); }

  void clear() { m_paths.clear(); }
  bool exists(const path& p) const { return m_paths.count(p) != 0; }
  // True when p was not yet a member.
  bool add(const path& p) { return m_paths.insert(p).second; }
  // Paths already in order (an archive's own) cost a comparison or two each.
  template <typename Iterator>
  void add(Iterator first, Iterator last) {
    m_paths.insert(first, last);
  }
  // True when p was a member.
  bool remove(const path& p) { return m_paths.erase(p) != 0; }
  // Removes folder itself, if a member, and every member below it at any depth.
  void removeBelow(const path& folder);

  // The members whose parent folder is folder (direct children only).
  PathList filter(const path& folder) const;
  // folder itself, if a member, and every member below it at any depth.
  PathList below(const path& folder) const;
  PathList operator+(const PathList& other) const;  // union
  PathList operator-(const PathList& other) const;  // members not in other

 private:
  // Element-wise order: folder and everything below it are one run from here.
  const_iterator firstBelow(const path& folder) const { return m_paths.lower_bound(folder); }
  // The end of that run.
  const_iterator endBelow(const path& folder) const;

  std::set<path> m_paths;
};
