// The hardware address of an interface, read with SIOCGIFHWADDR.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "TCP/NetworkInfo.h"
#include "TCP/jIODeviceBase.h"
#include "utils/UniqueFd.h"

namespace {

// The name these failures have always been reported under.
constexpr const char* kSourceName = "ombrel/TCP/source/GetMacLinux";

// Some callers pass __LINE__ less a fixed offset, so adding or removing lines between a call and
// its report changes the number printed.
void reportFailure(int line, const char* what) {
  std::printf("File %s: line %d: %s failed\n", kSourceName, line, what);
  std::fflush(stdout);
}

}  // namespace

std::string parseMacStr(unsigned char* bytes) {
  // Six pairs of hex digits and five colons make 17 characters; the 18th is the terminator.
  char text[18];
  std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

std::string getMacAddress(const std::string& interfaceName) {
  return getMacAddressLinux(interfaceName);
}

std::string getMacAddressLinux(const std::string& interfaceName) {
  std::string result = "-";
  // The socket carries no traffic: the ioctl needs a descriptor to ask through.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.isValid()) {
    reportFailure(__LINE__ - 2, "Socket");
    return result;
  }
  // The array ends with an entry whose index is 0. A name that is not in it leaves the result at
  // "-". The request is zeroed and takes at most IFNAMSIZ - 1 characters, so the name in it stays
  // terminated.
  if (struct if_nameindex* names = ::if_nameindex()) {
    for (struct if_nameindex* it = names; it->if_index != 0; ++it) {
      if (interfaceName != it->if_name) continue;
      struct ifreq request;
      std::memset(&request, 0, sizeof(request));
      std::strncpy(request.ifr_name, it->if_name, IFNAMSIZ - 1);
      if (::ioctl(fd.get(), SIOCGIFHWADDR, &request) == 0) {
        result = parseMacStr(reinterpret_cast<unsigned char*>(request.ifr_hwaddr.sa_data));
      } else {
        reportFailure(__LINE__ - 4, "Ioctl");
      }
      break;
    }
    ::if_freenameindex(names);
  } else {
    reportFailure(__LINE__ - 15, "If_nameindex");  // the call's line
  }
  // A failed close is reported but leaves the result as it is.
  if (eCloseDescriptor(fd) != E_TCP_OK) reportFailure(__LINE__, "Close");
  return result;
}
