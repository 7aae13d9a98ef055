/*
 * Finds the device's addresses from the system's interface list and the kernel's routing table.
 * s32GetNetwork turns the interfaces into plain entries, lets selectAddresses apply them to the
 * caller's NetworkInfo, and looks up the hardware address last, because that needs the interface
 * name chosen before. Broadcast addresses are computed from address and netmask. A source that
 * cannot be read makes the result -1, but the remaining steps still run.
 */
#include "TCP/NetworkInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "utils/Debug.h"

namespace network {

namespace {

constexpr const char* kRouteFile = "/proc/net/route";
constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// Numeric host text of an IPv4 socket address; anything else fails.
bool numericHost(const sockaddr* address, std::string& text) {
  if (address == nullptr) return false;
  char buffer[32];
  // The IPv4 length is passed whatever the family, so a longer IPv6 address is refused.
  if (getnameinfo(address, sizeof(sockaddr_in), buffer, sizeof(buffer), nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    return false;
  }
  text = buffer;
  return true;
}

}  // namespace

bool directedBroadcast(const std::string& address, const std::string& netmask,
                       std::string& broadcast) {
  in_addr a, m;
  if (address.empty() || netmask.empty() || inet_pton(AF_INET, address.c_str(), &a) != 1 ||
      inet_pton(AF_INET, netmask.c_str(), &m) != 1) {
    return false;
  }
  in_addr b;
  b.s_addr = a.s_addr | ~m.s_addr;
  char text[INET_ADDRSTRLEN];
  broadcast = inet_ntop(AF_INET, &b, text, sizeof(text));
  return true;
}

bool readInterfaceAddresses(std::vector<InterfaceAddress>& entries) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    InterfaceAddress entry;
    entry.name = it->ifa_name != nullptr ? it->ifa_name : "";
    // Entries without an address are kept here; selectAddresses skips them.
    entry.hasAddress = it->ifa_addr != nullptr;
    if (entry.hasAddress) entry.family = it->ifa_addr->sa_family;
    entry.addressOk = numericHost(it->ifa_addr, entry.address);
    entry.netmaskOk = numericHost(it->ifa_netmask, entry.netmask);
    entries.push_back(entry);
  }
  freeifaddrs(list);
  return true;
}

void selectAddresses(NetworkInfo& info, const std::vector<InterfaceAddress>& entries) {
  std::string broadcast;
  // Starts from the configured address and netmask; a usable preferred interface replaces this
  // value in the loop.
  if (directedBroadcast(info.ip, info.netmask, broadcast)) info.statusBroadcastIp = broadcast;
  debugPrintf("\n");

  for (const InterfaceAddress& entry : entries) {
    if (!entry.hasAddress) continue;
    const char* name = entry.name.c_str();
    std::string entryBroadcast;
    const bool parsed = entry.addressOk && entry.netmaskOk &&
                        directedBroadcast(entry.address, entry.netmask, entryBroadcast);
    if (parsed && entryBroadcast != kLoopbackBroadcast) {
      // Two interfaces on one subnet share a broadcast address; the second insert reports false
      // and is only logged.
      if (info.broadcastAddresses.insert(entryBroadcast).second) {
        debugPrintf("NIC (%10s), ip (%15s) - broadcast address added           : (%15s)", name,
                    entry.address.c_str(), entryBroadcast.c_str());
      } else {
        debugPrintf("NIC (%10s), ip (%15s) - broadcast address exists, skipping: (%15s)", name,
                    entry.address.c_str(), entryBroadcast.c_str());
      }
    }

    // An interface can have several IPv4 entries; each usable one overwrites info, so the last one
    // counts.
    if (entry.family == AF_INET && info.searchNic && entry.name == info.nic) {
      if (!entry.addressOk) debugPrintf("getnameinfo failed");
      if (!entry.netmaskOk) debugPrintf("getnameinfo failed");
      const std::string address = entry.addressOk ? entry.address : "";
      const std::string netmask = entry.netmaskOk ? entry.netmask : "";
      if (!address.empty() && !netmask.empty()) {
        // Logged before the assignments, while info still holds the configured values.
        debugPrintf(
            "Found preferred interface (%s) and using its IP/Netmask (%s/%s) instead of the "
            "IP/Netmask from the flash.xml (%s/%s).",
            info.nic.c_str(), address.c_str(), netmask.c_str(), info.ip.c_str(),
            info.netmask.c_str());
        info.ip = address;
        info.interfaceName = info.nic;
        info.netmask = netmask;
        info.statusBroadcastIp = entryBroadcast;
        info.nicFound = true;
      } else {
        debugPrintf("Found prefered interface (%s), but it has invalid IP/netmask (%s/%s)",
                    info.nic.c_str(), address.c_str(), netmask.c_str());
      }
    }

    // info.ip stays fixed in this branch, since only the preferred interface changes it and that
    // needs searchNic.
    if (!info.searchNic && entry.addressOk && entry.address == info.ip) {
      info.interfaceName = entry.name;
      debugPrintf("Given IP matches interface (%s)", name);
    }
  }

  debugPrintf("\n");
  if (!info.searchNic) {
    debugPrintf("Since the -ip parameter was used, the 'nic' was not searched for");
  } else if (info.nic.empty()) {
    debugPrintf("There was no preferred interface in flash.xml (no 'nic' environment variable)");
  } else if (!info.nicFound) {
    debugPrintf("Did not find preferred interface (%s)", info.nic.c_str());
  }
  if (info.interfaceName.empty()) debugPrintf("No interface found with IP (%s)", info.ip.c_str());
}

std::string readDefaultGateway(std::istream& routeTable) {
  std::string line;
  while (std::getline(routeTable, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    if (!(fields >> iface >> destination >> gateway)) continue;
    // A destination of all zeros marks the default route. The table's heading line fails this test
    // too, so it needs no special case.
    if (destination != "00000000") continue;
    // The kernel prints the address in network order as a native number:
    // stored unchanged, it is the address.
    unsigned int value = 0;
    // On a little-endian machine "0101A8C0" is stored as the bytes C0 A8 01 01, which is
    // 192.168.1.1. Text that is not hex gives 0.0.0.0.
    if (std::sscanf(gateway.c_str(), "%8x", &value) != 1) value = 0;
    in_addr address;
    address.s_addr = value;
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof(text));
  }
  return "0.0.0.0";
}

}  // namespace network

extern "C" int s32GetNetwork(NetworkInfo* info) {
  int result = 0;
  info->nicFound = false;
  std::vector<network::InterfaceAddress> entries;
  if (!network::readInterfaceAddresses(entries)) result = -1;
  // Runs after a failed read too: with no entries it still derives the status broadcast address
  // from the configured values.
  network::selectAddresses(*info, entries);

  info->gateway = "0.0.0.0";
  std::ifstream routes(network::kRouteFile);
  if (routes) {
    info->gateway = network::readDefaultGateway(routes);
  } else {
    result = -1;
  }

  // Without an interface name, mac keeps what the caller put there.
  if (!info->interfaceName.empty()) info->mac = getMacAddress(info->interfaceName);
  getDHCPClient(info->interfaceName, info->dhcp);
  return result;
}

int getDHCPClient(std::string& /*interfaceName*/, std::string& /*dhcp*/) { return 0; }
