#include "commands/CardDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "utils/Debug.h"
#include "utils/UniqueFd.h"

namespace {

// Its bytes on the card before the rename makes it the card's file.
bool bFlushed(const FileSystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.isValid() && ::fsync(fd.get()) == 0;
}

}  // namespace

CardDownload::CardDownload(FileSystem::path folder, const std::string& name)
    : m_oFolder(std::move(folder)), m_sTarget(name), m_sDownload("." + name + ".download") {}

CardDownload::~CardDownload() {
  if (!m_bAccepted && ::unlink(path().c_str()) == 0)
    debugPrintf("Removed the download (%s) that was not taken", path().c_str());
}

bool CardDownload::accept() {
  if (m_bAccepted) return true;
  if (!bFlushed(path()) || !FileSystem::moveFile(target(), path())) {
    debugPrintf("Error: download (%s) cannot replace (%s); the card keeps its file", path().c_str(),
                target().c_str());
    return false;
  }
  m_bAccepted = true;
  return true;
}
