#pragma once
// Gives the test program empty private /var/opt and /media and a network without
// interfaces: before main, while the process still has one thread, it enters user,
// mount and network namespaces of its own and mounts a tmpfs over both folders.
// The host's folders and network are never touched; a program that cannot isolate
// itself stops before any test runs.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

inline bool writeProcFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

inline bool enterPrivateFolders() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
  writeProcFile("/proc/self/setgroups", "deny");
  if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
  if (!writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const char* folder : {"/var/opt", "/media"}) {
    if (::mount("none", folder, "tmpfs", 0, "mode=0755") != 0) return false;
  }
  return true;
}

inline const bool kPrivateFolders = [] {
  if (!enterPrivateFolders()) {
    std::perror("cannot give the tests private /var/opt and /media");
    std::_Exit(1);
  }
  return true;
}();

}  // namespace test_support
