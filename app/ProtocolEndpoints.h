#pragma once
// Start-up of the protocol endpoints: the TCP command server on `tcp_port` (one
// client), the read-only server on 32005 (five clients) and the UDP endpoint.
// Call after the command thread runs, with g_exchange and the environment built.

class ThreadManager;

void startProtocolEndpoints(ThreadManager& threads);
