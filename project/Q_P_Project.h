#pragma once
// The open project document. For now it keeps its files in memory; reading and
// writing project archives comes with the project files themselves.
// Not thread-safe: used under the project owner's mutex.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Q_P_Project {
 public:
  Q_P_Project() = default;
  Q_P_Project(const Q_P_Project&) = delete;
  Q_P_Project& operator=(const Q_P_Project&) = delete;

  // True when the name ends with ".q_p", in any case.
  static bool hasValidProjectExtension(const std::string& name);

  // Files of the project by their path inside it. getFile is false for a missing file.
  bool setFile(const std::string& path, const std::vector<uint8_t>& bytes);
  bool getFile(const std::string& path, std::vector<uint8_t>& bytes) const;
  bool removeFile(const std::string& path);

  // The evaluation side's part of the project, as its last save delivered it.
  void setTreeData(std::vector<uint8_t> bytes) { m_oTreeData = std::move(bytes); }
  const std::vector<uint8_t>& treeData() const { return m_oTreeData; }

 private:
  std::map<std::string, std::vector<uint8_t>> m_oFiles;
  std::vector<uint8_t> m_oTreeData;
};
