#pragma once
// One accepted TCP client, as the accept thread queues it.

#include <cstdint>
#include <string>

struct ConnectionDetails {
  int fd = -1;     // the client socket; owned by the endpoint that serves it
  std::string ip;  // the peer's IPv4 address, dotted
  uint16_t port = 0;  // the peer's port, host order
};
