#pragma once
// The requests of one TCP command server that are at the command thread, one
// record each, named by the connection that waits for its reply (its serial,
// which no later connection of the server takes, whatever its address and port).
// A record lives from the request's pass-on to its reply's arrival, whether its
// connection still exists then or not. A connection has at most one request
// open: a second one is answered busy on the spot.
//
// Port busy: a client that left (its place on the port already given up, or its
// connection ended) still has a request open. On a port of one client the next
// client's requests are then answered busy, as a second request of the one that
// left would be, until that reply arrives.
//
// Run by the server's thread only.

#include <cstddef>
#include <cstdint>
#include <map>

class OpenRequests {
 public:
  // `oneClient`: the port takes one client, so that a request left open keeps it busy.
  explicit OpenRequests(bool oneClient) : m_bOneClient(oneClient) {}

  void vOpened(uint32_t connection);
  // Its reply has arrived; false when `connection` had no request open.
  bool bAnswered(uint32_t connection);
  // The client of `connection` has left; an open request of it keeps the port busy from now on.
  void vLeft(uint32_t connection);
  bool bWaits(uint32_t connection) const { return m_oOpen.count(connection) != 0; }
  bool bAnyOpen() const { return !m_oOpen.empty(); }
  bool bPortBusy() const { return m_bOneClient && m_uLeft != 0; }

 private:
  const bool m_bOneClient;
  std::map<uint32_t, bool> m_oOpen;  // by connection: whether its client has left
  std::size_t m_uLeft = 0;           // the records whose client has left
};
