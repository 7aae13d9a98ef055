#pragma once

#include <cstdint>
#include <string>

#include "TCP/ConcurrentQueue.h"
#include "utils/UniqueFd.h"

// One accepted TCP client, as the accept thread queues it. The queue element owns
// the client socket: erasing or popping it closes the socket, so the descriptor
// cannot be reused while the queue still names it.
struct ConnectionDetails {
  UniqueFd socket;
  std::string ip;     // the peer's IPv4 address, dotted
  uint16_t port = 0;  // the peer's port, host order

  int fd() const { return socket.get(); }
};

// The live connections of a socket device.
using ConnectionQueue = ConcurrentQueue<ConnectionDetails>;
