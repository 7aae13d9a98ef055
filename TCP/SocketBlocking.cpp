/*
 * Reads the descriptor's flags first and changes only O_NONBLOCK, so the other status flags
 * survive.
 */
#include "TCP/SocketBlocking.h"

#include <fcntl.h>

int socket_set_blocking(int fd, int blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags == -1) return -1;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, wanted) == -1 ? -1 : 0;
}
