#pragma once
// The browser's user images are files of the open project, and every open
// project lives in the temporary folder: their number and their bytes together
// are bounded, so that no browser can fill that folder.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

class Q_P_Project;

namespace UserImageBounds {

constexpr size_t kMaxImages = 16;
constexpr uint64_t kMaxBytes = 16ull * 1024 * 1024;

// Whether the image `name` of `bytes` bytes may be stored in `folder` of the
// project, taking the place of one of that name; otherwise `why` says which
// bound it would pass.
bool bFits(Q_P_Project& project, const boost::filesystem::path& folder, const std::string& name,
           uint64_t bytes, std::string& why);

}  // namespace UserImageBounds
