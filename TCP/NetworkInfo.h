#pragma once
// Network discovery at start-up: which interface carries the device's
// address, its real address and netmask, the directed broadcast addresses of
// all interfaces, the default gateway and the hardware address.

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

// Prepared by the caller from the command line and the environment, then
// completed by s32GetNetwork.
struct NetworkInfo {
  std::string ip;       // dotted IPv4; replaced by the preferred interface's
  std::string netmask;  // likewise
  std::string nic;      // the preferred interface
  bool searchNic = false;  // false when the address was forced on the command line
  bool nicFound = false;   // the preferred interface has a usable IPv4 address
  std::string statusBroadcastIp;                 // for the device-state datagrams
  std::set<std::string> broadcastAddresses;      // of every interface, loopback's left out
  std::string gateway;                           // "0.0.0.0" when there is none
  std::string dhcp;                              // not discovered: stays empty
  std::string interfaceName;                     // carries the device's address
  std::string mac;  // "aa:bb:..", "-" when unreadable, empty when no interface
};

// Completes info from the system's interface list and routing table.
// 0, or -1 when either could not be read (info is completed as far as possible).
extern "C" int s32GetNetwork(NetworkInfo* info);

// The hardware address of the named interface; "-" when it cannot be read.
std::string getMacAddress(const std::string& interfaceName);
std::string getMacAddressLinux(const std::string& interfaceName);
// Six bytes as "%02x:%02x:%02x:%02x:%02x:%02x".
std::string parseMacStr(unsigned char* bytes);
// The DHCP state is not discovered: leaves both unchanged, returns 0.
int getDHCPClient(std::string& interfaceName, std::string& dhcp);

namespace network {

// One entry of the interface address list, its addresses already turned
// into numeric text (a conversion fails for anything but IPv4).
struct InterfaceAddress {
  std::string name;
  int family = 0;  // AF_INET, AF_INET6, AF_PACKET, ...
  bool hasAddress = false;
  bool addressOk = false;
  std::string address;
  bool netmaskOk = false;
  std::string netmask;
};

// The interface list as the system gives it; false when it cannot be read.
bool readInterfaceAddresses(std::vector<InterfaceAddress>& entries);

// Applies the entries to info: the status broadcast address, the broadcast
// set, the preferred interface and the interface that carries the address.
void selectAddresses(NetworkInfo& info, const std::vector<InterfaceAddress>& entries);

// The gateway of the first default route in a routing table in the format
// of /proc/net/route; "0.0.0.0" when there is none.
std::string readDefaultGateway(std::istream& routeTable);

// The directed broadcast address of an address and netmask in dotted form;
// false when either does not parse.
bool directedBroadcast(const std::string& address, const std::string& netmask,
                       std::string& broadcast);

}  // namespace network
