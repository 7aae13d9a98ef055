// A host of libKestrel as an outside program sees it: it loads
// libKestrel.so.1 at run time (from ../lib beside its own folder, or the path
// given as its argument), finds the facade's operations by their
// exported names and reaches the sensor interface only through its virtual
// table. It links nothing of the library.
//
// Reads one command a line on standard input and answers each with lines
// that start with "@ " (the library may print lines of its own):
//   connect | disconnect | status | info LENGTH | xzi | read NAME LENGTH |
//   write TEXT (with \r, \n, \\ and \xHH escapes) | extra | sensor | clock | quit
// ("clock": the steady clock's reading in nanoseconds).

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/CorvalinkDLL.h"

namespace {

void* g_library = nullptr;

void* symbol(const char* name) {
  void* address = dlsym(g_library, name);
  if (!address) {
    std::fprintf(stderr, "kestrel_host: missing symbol %s\n", name);
    std::exit(3);
  }
  return address;
}

// A non-virtual member function from its address (Itanium C++ ABI: address, this-adjustment 0).
template <typename MemberFunction>
MemberFunction member(const char* name) {
  struct {
    void* address;
    std::ptrdiff_t adjustment;
  } raw{symbol(name), 0};
  static_assert(sizeof(MemberFunction) == sizeof raw, "member function pointer layout");
  MemberFunction function;
  std::memcpy(&function, &raw, sizeof function);
  return function;
}

using Constructor = void (*)(void* self);

struct Facade {
  decltype(&CorvalinkDLL::Connect) connect = member<decltype(connect)>("_ZN12CorvalinkDLL7ConnectEPKcS1_i");
  decltype(&CorvalinkDLL::Disconnect) disconnect =
      member<decltype(disconnect)>("_ZN12CorvalinkDLL10DisconnectEPv");
  decltype(&CorvalinkDLL::GetConnectStatus) status =
      member<decltype(status)>("_ZN12CorvalinkDLL16GetConnectStatusEPvPi");
  decltype(&CorvalinkDLL::GetInfo) info = member<decltype(info)>("_ZN12CorvalinkDLL7GetInfoEPvPciPKc");
  decltype(&CorvalinkDLL::GetXZIExtended) xzi =
      member<decltype(xzi)>("_ZN12CorvalinkDLL14GetXZIExtendedEPvPdS1_PiS2_iPjPhiS4_iS2_");
  decltype(&CorvalinkDLL::WriteData) write = member<decltype(write)>("_ZN12CorvalinkDLL9WriteDataEPvPKhi");
  decltype(&CorvalinkDLL::ReadData) read = member<decltype(read)>("_ZN12CorvalinkDLL8ReadDataEPvPKcPcii");
  decltype(&CorvalinkDLL::getExtraParameters) extra =
      member<decltype(extra)>("_ZN12CorvalinkDLL18getExtraParametersEv");
  Constructor construct = reinterpret_cast<Constructor>(symbol("_ZN12CorvalinkDLLC1Ev"));
  Constructor destroy = reinterpret_cast<Constructor>(symbol("_ZN12CorvalinkDLLD1Ev"));
};

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

void reply(const std::string& line) { std::cout << "@ " << line << std::endl; }

// The sensor interface through its virtual table only.
void sensorRound() {
  auto construct = reinterpret_cast<Constructor>(symbol("_ZN7KestrelC1Ev"));
  void* storage = ::operator new(sizeof(Kestrel));
  construct(storage);
  ISensor* sensor = static_cast<ISensor*>(static_cast<Kestrel*>(storage));
  int status = -1;
  const int rc = sensor->getConnectStatus(&status);
  char value[32] = "";
  const int read = sensor->readData("Temperature", value, sizeof value, 0);
  std::ostringstream line;
  line << "sensor type " << sensor->type() << " version '" << sensor->getLibraryVersion() << "' status " << rc
       << ' ' << status << " read " << read << ' ' << value;
  sensor->~ISensor();
  ::operator delete(storage);
  reply(line.str());
}

// By path rather than by the run path: a sanitizer runtime that intercepts
// dlopen would look the name up with its own run path, not ours.
std::string libraryPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libKestrel.so.1";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/')) + "/../lib/libKestrel.so.1";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : libraryPath();
  g_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_library) {
    std::fprintf(stderr, "kestrel_host: %s\n", dlerror());
    return 2;
  }
  {
    const Facade facade;
    void* storage = ::operator new(sizeof(CorvalinkDLL));
    facade.construct(storage);
    CorvalinkDLL* dll = static_cast<CorvalinkDLL*>(storage);
    void* handle = nullptr;
    std::vector<double> x(SCAN_MAX_COLUMNS), z(SCAN_MAX_COLUMNS);
    std::vector<int> intensity(SCAN_MAX_COLUMNS), unusedInts(SCAN_MAX_COLUMNS);
    std::vector<unsigned> unusedWords(SCAN_MAX_COLUMNS);
    std::vector<unsigned char> unusedBytes(SCAN_MAX_COLUMNS);
    int unusedCount = 0;

    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream in(line);
      std::string command;
      in >> command;
      if (command == "connect") {
        handle = (dll->*facade.connect)("", "", 0);
        reply(handle == dll ? "connect ok" : handle ? "connect other" : "connect null");
      } else if (command == "disconnect") {
        reply((dll->*facade.disconnect)(handle) == dll ? "disconnect ok" : "disconnect other");
      } else if (command == "status") {
        int status = -1;
        const int rc = (dll->*facade.status)(handle, &status);
        reply("status " + std::to_string(rc) + " " + std::to_string(status));
      } else if (command == "info") {
        int length = 0;
        in >> length;
        std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 1), '\0');
        const int rc = (dll->*facade.info)(handle, buffer.data(), length, nullptr);
        reply("info " + std::to_string(rc) + " " + (rc >= 0 ? std::string(buffer.data()) : ""));
      } else if (command == "xzi") {
        const int n = (dll->*facade.xzi)(handle, x.data(), z.data(), intensity.data(), unusedInts.data(), 0,
                                         unusedWords.data(), unusedBytes.data(), 0, unusedBytes.data(), 0,
                                         &unusedCount);
        reply("xzi " + std::to_string(n));
        for (int i = 0; i < n; ++i) {
          char text[96];
          std::snprintf(text, sizeof text, "%d %.9g %.9g %d", i, x[i], z[i], intensity[i]);
          reply(text);
        }
      } else if (command == "read") {
        std::string name;
        int length = 0;
        in >> name >> length;
        std::vector<char> value(static_cast<size_t>(length > 0 ? length : 1), '\0');
        const int rc = (dll->*facade.read)(handle, name.c_str(), value.data(), length, 0);
        reply("read " + std::to_string(rc) + " " + (rc >= -3 && rc != -1 ? std::string(value.data()) : ""));
      } else if (command == "write") {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        const std::string bytes = unescape(rest);
        const int rc = (dll->*facade.write)(handle, reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(bytes.size()));
        reply("write " + std::to_string(rc));
      } else if (command == "extra") {
        // Read by offset, as the host's own copy of the record's layout says.
        const DECODED_SCAN_t* scan = (dll->*facade.extra)();
        if (!scan) {
          reply("extra null");
        } else {
          std::ostringstream out;
          out << "extra pic " << scan->pictureCounter << " columns " << scan->columnCount << " linearized "
              << int(scan->isLinearized) << " valid " << scan->valid << " linetime "
              << scan->acquisitionLineTime << " temperature " << int(scan->temperature);
          reply(out.str());
        }
      } else if (command == "clock") {
        reply("clock " + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
      } else if (command == "sensor") {
        sensorRound();
      } else if (command == "quit") {
        break;
      } else {
        reply("unknown " + command);
      }
    }
    facade.destroy(storage);
    ::operator delete(storage);
  }
  dlclose(g_library);
  return 0;
}
