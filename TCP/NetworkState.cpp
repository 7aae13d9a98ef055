/*
 * Defines the three atomic link states, each starting at E_NETWORK_ONLINE.
 */
#include "TCP/NetworkState.h"

std::atomic<int> g_eNetworkState[3] = {{E_NETWORK_ONLINE}, {E_NETWORK_ONLINE}, {E_NETWORK_ONLINE}};
