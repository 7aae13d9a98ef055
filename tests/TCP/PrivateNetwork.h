#pragma once
// Puts the test program into a network namespace of its own with only loopback up,
// so its fixed ports and broadcasts never meet the host or a test running beside it.
// Call before any thread starts (a static initializer does).

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline bool enterPrivateNetwork() {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    std::perror("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    std::abort();
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) close(fd);
  if (!up) {
    std::perror("bringing up lo");
    std::abort();
  }
  return true;
}
