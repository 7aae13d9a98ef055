#pragma once
// Puts the test program into a user and mount namespace of its own, with
// empty tmpfs folders over /var/opt, /media and /tmp, so that tests use the
// device's real paths without touching the host's. Include it in one file
// of a test program; the switch happens during static initialisation, while
// the process has a single thread (a condition of unshare(CLONE_NEWUSER)).
//
//   TEST(X, Y) { OMBREL_REQUIRE_FAKE_ROOTS(); ... }

#include <fcntl.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <boost/filesystem/operations.hpp>

namespace fake_roots {

inline bool writeText(const char* file, const std::string& text) {
  int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

inline bool mountTmpfs(const char* where, const char* options = "mode=0755") {
  return ::mount("tmpfs", where, "tmpfs", 0, options) == 0;
}

inline bool enter() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  writeText("/proc/self/setgroups", "deny");
  if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return false;
  }
  // Nothing mounted here may reach the host's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (!mountTmpfs("/var/opt") || !mountTmpfs("/media") || !mountTmpfs("/tmp", "mode=1777")) return false;
  // The tests' temporary folder is the empty /tmp, wherever TMPDIR pointed: a
  // TMPDIR below /tmp or /var/opt is hidden by the mounts, any other would be
  // the host's.
  ::unsetenv("TMPDIR");
  return true;
}

inline bool& ready() {
  static bool value = enter();
  return value;
}

// A card is present: /media/card exists (as an empty folder).
inline void insertCard() { ::mkdir("/media/card", 0755); }

// No card: nothing at /media/card.
inline void removeCard() {
  ::umount2("/media/card", MNT_DETACH);
  boost::system::error_code ignored;
  boost::filesystem::remove_all("/media/card", ignored);
}

// A card that takes no folders: /media/card is a read-only file system.
inline bool insertReadOnlyCard() {
  insertCard();
  return mountTmpfs("/media/card", "mode=0755") &&
         ::mount(nullptr, "/media/card", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Switch before main, while the process still has one thread.
static const bool g_entered = ready();

}  // namespace fake_roots

#define OMBREL_REQUIRE_FAKE_ROOTS()                                              \
  do {                                                                           \
    if (!fake_roots::ready()) GTEST_SKIP() << "no user and mount namespace here"; \
  } while (0)
