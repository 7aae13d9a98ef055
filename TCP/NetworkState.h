#pragma once
// The link states the network state command shows: 0 online, 1 offline, 2 error.
// Owned by the transport, which sets the command link; read by the commands.
// [0] the command TCP link, [1] the FTP link, [2] reported as "STATE_RTE".

#include <atomic>

enum eNetworkState : int {
  E_NETWORK_ONLINE = 0,
  E_NETWORK_OFFLINE = 1,
  E_NETWORK_ERROR = 2,
};

// Every link is offline until it has carried something.
inline std::atomic<int> g_eNetworkState[3] = {{E_NETWORK_OFFLINE}, {E_NETWORK_OFFLINE},
                                              {E_NETWORK_OFFLINE}};  // atomic
