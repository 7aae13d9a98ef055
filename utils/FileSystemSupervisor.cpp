// The control channel to the supervising process.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utils/Debug.h"
#include "utils/FileSystem.h"

std::string FileSystem::createIPCPipeChannel(const std::string& name) const {
  const path pipe = getProcwardenCoreConf().parent_path() / name;
  struct stat info;
  if (::lstat(pipe.c_str(), &info) == 0) {
    // Anything but a pipe there is not ours to talk through.
    return S_ISFIFO(info.st_mode) ? pipe.string() : std::string();
  }
  // Only this user may command the supervisor.
  if (::mkfifo(pipe.c_str(), 0600) != 0) return std::string();
  return pipe.string();
}

int FileSystem::waitForInputOnFileDescriptor(int fd, int timeoutMs, char* buffer) {
  if (fd < 0) return -1;
  debugPrintf("Waiting answer from the procwarden ...");
  struct pollfd wanted = {fd, POLLIN, 0};
  int result = ::poll(&wanted, 1, timeoutMs);
  if (result < 0) {
    debugPrintf("Error waiting for an answer : %s", std::strerror(errno));
  } else if (result == 0) {
    debugPrintf("Waiting timed out without an answer ...");
  } else {
    ssize_t count = ::read(fd, buffer, 32);
    if (count < 0) count = 0;
    buffer[count] = '\0';
    debugPrintf("Procwarden responded with %d bytes of data : %s", static_cast<int>(count), buffer);
  }
  return result;
}
