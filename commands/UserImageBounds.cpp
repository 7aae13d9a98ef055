/*
 * Counts the images already in the project folder together with the new one, and refuses it when
 * either limit would be passed.
 */
#include "commands/UserImageBounds.h"

#include <vector>

#include "project/FileContainerInterface.h"
#include "project/Q_P_Project.h"

namespace UserImageBounds {

bool bFits(Q_P_Project& project, const boost::filesystem::path& folder, const std::string& name,
           uint64_t bytes, std::string& why) {
  // Starts with the new image itself: 15 others make 16 and fit, 16 others make 17 and do not. A
  // file of the same name is left out below because it will be replaced.
  size_t count = 1;
  uint64_t total = bytes;
  if (project.container()) {
    std::vector<uint8_t> other;
    for (const boost::filesystem::path& member : project.container()->listFiles()) {
      if (member.parent_path() != folder || member.filename() == name) continue;
      // The bounds themselves bound what is read here.
      if (++count > kMaxImages) break;
      if (project.getFile(member, other)) total += other.size();
      if (total > kMaxBytes) break;
    }
  }
  if (count > kMaxImages) {
    why = "more than " + std::to_string(kMaxImages) + " user images";
  } else if (total > kMaxBytes) {
    why = "more than " + std::to_string(kMaxBytes) + " bytes of user images";
  } else {
    return true;
  }
  return false;
}

}  // namespace UserImageBounds
