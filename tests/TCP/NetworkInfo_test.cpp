/*
 * Tests how the network settings are worked out: the gateway from routing table text, the
 * broadcast address from address and mask, and the choice between the configured address and those
 * of the interfaces. Most tests hand made-up interface lists to `network::selectAddresses`, then
 * check the changed `NetworkInfo` and the captured log. The `NetworkDiscovery` tests run
 * `s32GetNetwork` on a real veth interface instead. They depend on the namespace entered during
 * static initialization and are skipped when it or the interface could not be set up.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TCP/NetworkInfo.h"
#include "tests/MessageQueue/CapturedLog.h"

using network::InterfaceAddress;
using Set = std::set<std::string>;

namespace {

// The program runs in a network namespace of its own, where the tests may
// make interfaces and routes. Entered before main, while single-threaded.
bool writeText(const char* file, const std::string& text) {
  // Without O_CREAT a missing file is an error and is not created.
  int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The text has to go out in one write, because the kernel accepts an ID map only once; a short
  // write therefore counts as failure.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool enterNetworkNamespace() {
  // Read before `unshare`: in the new user namespace the IDs show as the overflow ID until a map
  // is written. For uid 1000 the map line becomes "0 1000 1", which makes that one user root
  // inside.
  const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
  // The new user namespace comes with the network one because it gives an ordinary user the rights
  // to create and configure the latter.
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // An unprivileged process may write gid_map only after setgroups is denied, so this comes first.
  // The result is not checked here; what counts is whether the gid_map write succeeds.
  writeText("/proc/self/setgroups", "deny");
  return writeText("/proc/self/uid_map", "0 " + uid + " 1") &&
         writeText("/proc/self/gid_map", "0 " + gid + " 1");
}

// The initializer is called for its side effect on the whole process; `SetUpTestSuite` reads the
// result before it touches any interface.
const bool g_inNamespace = enterNetworkNamespace();

// An IPv4 entry whose address and netmask both converted well. A test that needs a failed
// conversion clears the flag afterwards.
InterfaceAddress ipv4(const std::string& name, const std::string& address, const std::string& mask) {
  InterfaceAddress entry;
  entry.name = name;
  entry.family = AF_INET;
  entry.hasAddress = true;
  entry.addressOk = entry.netmaskOk = true;
  entry.address = address;
  entry.netmask = mask;
  return entry;
}

// What the system lists beside IPv4: hardware and IPv6 entries, whose
// conversion to IPv4 text fails, and entries without an address.
InterfaceAddress other(const std::string& name, int family, bool hasAddress = true) {
  InterfaceAddress entry;
  entry.name = name;
  entry.family = family;
  entry.hasAddress = hasAddress;
  return entry;
}

// With `searchNic` true the interface named `nic` may replace the configured address and netmask;
// with false the address is forced, as by the -ip parameter.
NetworkInfo configured(const std::string& ip, bool searchNic, const std::string& nic = "eth0") {
  NetworkInfo info;
  info.ip = ip;
  info.netmask = "255.255.255.0";
  info.nic = nic;
  info.searchNic = searchNic;
  return info;
}

}  // namespace

TEST(NetworkInfo, DefaultGatewayFromTheRoutingTable) {
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // Addresses in the table are hex with the lowest byte first: 0101A8C0 reads backwards as
  // C0.A8.01.01, which is 192.168.1.1. A default route is a row with destination 00000000, so the
  // 0001A8C0 row of the first table is passed over. Without a default route the answer is 0.0.0.0.
  // Columns may be split by tabs or spaces.
  struct Row {
    std::string table;
    const char* want;
  } rows[] = {
      {header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
           "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "192.168.1.1"},
      {header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "0.0.0.0"},
      {"", "0.0.0.0"},
      {"x 00000000\n\n" + std::string("eth1 00000000 014DA8C0 0003\neth0 00000000 0101A8C0\n"),
       "192.168.77.1"},  // short lines are skipped, the first default route counts
      {"eth0 00000000 0101A8C0ZZ\n", "192.168.1.1"},  // at most eight hex digits are read
  };
  for (const Row& row : rows) {
    std::istringstream table(row.table);
    EXPECT_EQ(network::readDefaultGateway(table), row.want) << row.table;
  }
}

TEST(NetworkInfo, DirectedBroadcast) {
  struct Row {
    const char* address;
    const char* mask;
    bool ok;
    const char* want;
  } rows[] = {{"192.168.100.10", "255.255.255.0", true, "192.168.100.255"},
              {"10.1.2.3", "255.0.0.0", true, "10.255.255.255"},
              {"10.1.2.3", "255.255.255.255", true, "10.1.2.3"},
              {"10.1.2.300", "255.0.0.0", false, ""},
              {"", "255.0.0.0", false, ""},
              {"10.1.2.3", "", false, ""}};
  for (const Row& row : rows) {
    std::string broadcast;
    EXPECT_EQ(network::directedBroadcast(row.address, row.mask, broadcast), row.ok) << row.address;
    // `want` has no meaning in the failing rows, so the output is compared only on success.
    if (row.ok) {
      EXPECT_EQ(broadcast, row.want);
    }
  }
}

TEST(NetworkInfo, PreferredInterfaceReplacesTheConfiguredAddress) {
  NetworkInfo info = configured("192.168.100.251", true);
  // An interface is listed once per address family, so eth0 appears three times here; only its
  // IPv4 entry may supply the address.
  const std::vector<InterfaceAddress> entries = {
      other("lo", AF_PACKET),     other("eth0", AF_PACKET), ipv4("lo", "127.0.0.1", "255.0.0.0"),
      ipv4("eth0", "192.168.100.10", "255.255.255.0"),      other("eth0", AF_INET6),
      other("tun0", 0, false)};
  CapturedLog log;
  network::selectAddresses(info, entries);
  EXPECT_EQ(info.ip, "192.168.100.10");
  EXPECT_EQ(info.netmask, "255.255.255.0");
  EXPECT_EQ(info.statusBroadcastIp, "192.168.100.255");
  EXPECT_EQ(info.interfaceName, "eth0");
  EXPECT_TRUE(info.nicFound);
  EXPECT_EQ(info.broadcastAddresses, Set{"192.168.100.255"});
  EXPECT_TRUE(log.contains(
      "Found preferred interface (eth0) and using its IP/Netmask (192.168.100.10/255.255.255.0) "
      "instead of the IP/Netmask from the flash.xml (192.168.100.251/255.255.255.0)."));
  // The name is padded to 10 characters and the addresses to 15, the longest dotted IPv4 text, so
  // the spaces are part of the match.
  EXPECT_TRUE(log.contains("NIC (      eth0), ip ( 192.168.100.10) - broadcast address added           "
                           ": (192.168.100.255)"));
  EXPECT_FALSE(log.contains("127.255.255.255"));
  EXPECT_FALSE(log.contains("No interface found"));
  EXPECT_FALSE(log.contains("Did not find"));
}

TEST(NetworkInfo, LastAddressOfThePreferredInterfaceWins) {
  NetworkInfo info = configured("1.2.3.4", true);
  // Each matching entry overwrites the one before, so the order of the list decides. The broadcast
  // set still collects the subnets of both, while `statusBroadcastIp` follows the address that
  // won.
  network::selectAddresses(info, {ipv4("eth0", "10.0.0.5", "255.0.0.0"),
                                  ipv4("eth0", "172.16.0.5", "255.255.0.0")});
  EXPECT_EQ(info.ip, "172.16.0.5");
  EXPECT_EQ(info.statusBroadcastIp, "172.16.255.255");
  EXPECT_EQ(info.broadcastAddresses, (Set{"10.255.255.255", "172.16.255.255"}));
}

TEST(NetworkInfo, SummaryLines) {
  struct Row {
    const char* what;
    NetworkInfo info;
    std::vector<InterfaceAddress> entries;
    // Each of these must appear in the log; their order and further lines are not checked.
    std::vector<std::string> logged;
    std::string ip, interfaceName, statusBroadcast;
    // True only when the search for the preferred interface succeeded. A forced address leaves it
    // false even where `interfaceName` was found.
    bool nicFound;
  } rows[] = {
      {"two interfaces in one subnet",
       configured("192.168.1.9", true),
       {ipv4("eth0", "192.168.1.5", "255.255.255.0"), ipv4("eth1", "192.168.1.6", "255.255.255.0")},
       {"NIC (      eth1), ip (    192.168.1.6) - broadcast address exists, skipping: "
        "(  192.168.1.255)"},
       "192.168.1.5", "eth0", "192.168.1.255", true},
      {"forced address that no interface carries",
       configured("10.9.0.1", false),
       {ipv4("eth0", "192.168.1.5", "255.255.255.0")},
       {"Since the -ip parameter was used, the 'nic' was not searched for",
        "No interface found with IP (10.9.0.1)"},
       "10.9.0.1", "", "10.9.0.255", false},
      {"forced address on an interface",
       configured("192.168.1.5", false),
       {ipv4("eth1", "192.168.1.5", "255.255.255.0")},
       {"Given IP matches interface (eth1)"},
       "192.168.1.5", "eth1", "192.168.1.255", false},
      {"preferred interface with IPv6 only",
       configured("192.168.100.251", true),
       {other("eth0", AF_INET6), ipv4("lo", "127.0.0.1", "255.0.0.0")},
       {"Did not find preferred interface (eth0)", "No interface found with IP (192.168.100.251)"},
       "192.168.100.251", "", "192.168.100.255", false},
      {"no preferred interface named",
       configured("192.168.100.251", true, ""),
       {ipv4("eth0", "192.168.1.5", "255.255.255.0")},
       {"There was no preferred interface in flash.xml (no 'nic' environment variable)"},
       "192.168.100.251", "", "192.168.100.255", false},
  };
  // Not const, because `selectAddresses` writes its result into the row's own `NetworkInfo`.
  for (Row& row : rows) {
    CapturedLog log;
    network::selectAddresses(row.info, row.entries);
    for (const std::string& line : row.logged) EXPECT_TRUE(log.contains(line)) << row.what << ": " << line;
    EXPECT_EQ(row.info.ip, row.ip) << row.what;
    EXPECT_EQ(row.info.interfaceName, row.interfaceName) << row.what;
    EXPECT_EQ(row.info.statusBroadcastIp, row.statusBroadcast) << row.what;
    EXPECT_EQ(row.info.nicFound, row.nicFound) << row.what;
  }
}

TEST(NetworkInfo, PreferredInterfaceWithoutUsableNetmask) {
  NetworkInfo info = configured("192.168.100.251", true);
  InterfaceAddress entry = ipv4("eth0", "192.168.1.5", "");
  // The address is good and only the netmask failed. That is enough to reject the entry: the
  // configured address stays, the interface counts as not found, and no broadcast address is
  // added.
  entry.netmaskOk = false;
  CapturedLog log;
  network::selectAddresses(info, {entry});
  EXPECT_TRUE(log.contains("getnameinfo failed"));
  EXPECT_TRUE(log.contains("Found prefered interface (eth0), but it has invalid IP/netmask (192.168.1.5/)"));
  EXPECT_EQ(info.ip, "192.168.100.251");
  EXPECT_EQ(info.statusBroadcastIp, "192.168.100.255");
  EXPECT_FALSE(info.nicFound);
  EXPECT_TRUE(info.broadcastAddresses.empty());
}

TEST(NetworkInfo, MacAddressText) {
  // 0x02 and 0x0c check that each byte keeps its leading zero.
  unsigned char bytes[6] = {0x02, 0xaa, 0xbb, 0x0c, 0xdd, 0xee};
  EXPECT_EQ(parseMacStr(bytes), "02:aa:bb:0c:dd:ee");
  EXPECT_EQ(getMacAddressLinux("no-such-if"), "-");
  EXPECT_EQ(getMacAddress("lo"), "00:00:00:00:00:00");
  std::string interfaceName = "eth0", dhcp;
  EXPECT_EQ(getDHCPClient(interfaceName, dhcp), 0);
  EXPECT_EQ(dhcp, "");
}

// The whole discovery on a real interface: a veth "eth0" in this namespace.
class NetworkDiscovery : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one eth0 and must not change
  // it.
  static void SetUpTestSuite() {
    // The namespace check comes first: if it is false, the commands do not run and the host's
    // network stays untouched. The route goes last because its gateway is reachable only once eth0
    // has its address and is up.
    s_ready = g_inNamespace &&
              std::system("ip link add eth0 type veth peer name p0 && "
                          "ip link set eth0 address 02:aa:bb:cc:dd:ee && "
                          "ip addr add 192.168.77.10/24 dev eth0 && ip link set eth0 up && "
                          "ip link set p0 up && ip link set lo up && "
                          "ip route add default via 192.168.77.1 dev eth0") == 0;
  }
  void SetUp() override {
    // A skip in `SetUp` also keeps the test body from running.
    if (!s_ready) GTEST_SKIP() << "no network namespace with iproute2 here";
  }
  // Static because gtest creates a new fixture object for each test, while the setup happens once.
  static bool s_ready;
};
bool NetworkDiscovery::s_ready = false;

TEST_F(NetworkDiscovery, FindsThePreferredInterface) {
  NetworkInfo info = configured("192.168.100.251", true);
  CapturedLog log;
  ASSERT_EQ(s32GetNetwork(&info), 0);
  EXPECT_EQ(info.ip, "192.168.77.10");
  EXPECT_EQ(info.netmask, "255.255.255.0");
  EXPECT_TRUE(info.nicFound);
  EXPECT_EQ(info.interfaceName, "eth0");
  EXPECT_EQ(info.statusBroadcastIp, "192.168.77.255");
  EXPECT_EQ(info.broadcastAddresses, Set{"192.168.77.255"});
  EXPECT_EQ(info.gateway, "192.168.77.1");
  EXPECT_EQ(info.mac, "02:aa:bb:cc:dd:ee");
  EXPECT_EQ(info.dhcp, "");
}

TEST_F(NetworkDiscovery, ForcedAddressOnlyLooksUpItsInterface) {
  NetworkInfo info = configured("192.168.77.10", false);
  info.netmask = "255.255.0.0";
  ASSERT_EQ(s32GetNetwork(&info), 0);
  EXPECT_EQ(info.interfaceName, "eth0");
  EXPECT_EQ(info.netmask, "255.255.0.0");
  EXPECT_EQ(info.statusBroadcastIp, "192.168.255.255");
  EXPECT_EQ(info.mac, "02:aa:bb:cc:dd:ee");
  EXPECT_FALSE(info.nicFound);

  // An address that no interface carries is not an error: the call still returns 0 and leaves the
  // interface name empty.
  NetworkInfo nobody = configured("10.1.1.1", false);
  ASSERT_EQ(s32GetNetwork(&nobody), 0);
  EXPECT_EQ(nobody.interfaceName, "");
  // Empty, unlike the "-" that `getMacAddressLinux` returns for an unknown interface name.
  EXPECT_EQ(nobody.mac, "");
}
