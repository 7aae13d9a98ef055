#include "environment/InitEnvironment.h"

#include <cstdint>
#include <ctime>

#include <boost/filesystem/operations.hpp>

#include "TCP/NetworkInfo.h"
#include "TCP/UdpAddresses.h"
#include "environment/DateTimeChanger.h"
#include "environment/EnvLockGuard.h"
#include "environment/EnvironmentFactory.h"
#include "environment/PersistentEnvironment.h"
#include "platform/device/Manager.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

// The folder of the device registry, shared by every program of the controller.
fs::path registryFolder(const FileSystem& files) { return files.getCardPath("control-unit"); }

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// `path` with a suffix that says what happened to it, not yet taken.
fs::path keptName(const fs::path& path, const std::string& what) {
  const std::string base = path.string() + "." + what + "-" + timeStamp();
  fs::path name = base;
  for (int n = 1; FileSystem::entryExists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// flash.xml keeps the passwords: only the device's own user may read it.
void restrictToOwner(const fs::path& folder) {
  boost::system::error_code error;
  fs::permissions(folder, fs::owner_all, error);
}

enum class Loaded { Fully, Partly, Not };

Loaded loadAtStartup(const fs::path& path) REQUIRES(g_oEnvEntry.mutex) {
  unsigned skipped = 0;
  if (!g_oEnvEntry.loadEnvFromXml(path.string(), E_ENV_LOAD_ALL, EnvLoadRule::KeepValid, &skipped))
    return Loaded::Not;
  return skipped ? Loaded::Partly : Loaded::Fully;
}

// A file that did not load, or only partly, is kept for whoever looks into it:
// the next save would otherwise replace what could not be read. Whatever sits
// at the path (a link, FIFO, device or folder too) is renamed as it is: a link
// moves itself, its target is never touched.
bool keepOriginal(const fs::path& path, Loaded loaded) {
  if (!FileSystem::entryExists(path)) return true;
  if (loaded == Loaded::Not) {
    const fs::path kept = keptName(path, "not-loaded");
    if (!FileSystem::moveFile(kept, path)) return false;
    debugPrintf("Warning: The environment file that did not load was kept as: %s", kept.c_str());
    return true;
  }
  std::vector<uint8_t> bytes;
  const fs::path kept = keptName(path, "partly-loaded");
  // The copy holds the passwords of the original.
  if (FileSystem::readRegularFile(path, bytes, SIZE_MAX) != FileSystem::ReadResult::Read ||
      !FileSystem::writeFile(kept, bytes, FileSystem::Access::Private)) {
    return false;
  }
  debugPrintf("Warning: The environment file was loaded in part, it was kept as: %s", kept.c_str());
  return true;
}

void applyNetwork(NetworkInfo& info) REQUIRES(g_oEnvEntry.mutex) {
  if (s32GetNetwork(&info) != 0) {
    debugPrintf("Warning: s32GetNetwork failed in Project_env");
    return;
  }
  debugPrintf(
      "Info: Will use ip (%s), netmask (%s), gateway (%s), dhcp (%s), broadcast ip for the "
      "status (%s)",
      info.ip.c_str(), info.netmask.c_str(), info.gateway.c_str(), info.dhcp.c_str(),
      info.statusBroadcastIp.c_str());
  // A text the variable refuses (no MAC, no DHCP state) keeps the stored value.
  g_oEnvEntry.setValue("ipaddr", info.ip);
  g_oEnvEntry.setValue("netmask", info.netmask);
  g_oEnvEntry.setValue("ethaddr", info.mac);
  g_oEnvEntry.setValue("gatewayip", info.gateway);
  g_oEnvEntry.setValue("dhcp", info.dhcp);
  UdpAddresses::vSetStatusSourceIP(info.ip);
  UdpAddresses::vSetStatusBroadcastIP(info.statusBroadcastIp);
  UdpAddresses::vSetBroadcastAddresses(info.broadcastAddresses);
}

void printNetwork() REQUIRES(g_oEnvEntry.mutex) {
  debugPrintf("\nNetwork Information:");
  debugPrintf("********************");
  debugPrintf("ip address        : %s", g_oEnvEntry.getValueByName("ipaddr").c_str());
  debugPrintf("netmask           : %s", g_oEnvEntry.getValueByName("netmask").c_str());
  debugPrintf("default gateway   : %s", g_oEnvEntry.getValueByName("gatewayip").c_str());
  debugPrintf("tcp port          : %s", g_oEnvEntry.getValueByName("tcp_port").c_str());
  debugPrintf("mac address       : %s\n", g_oEnvEntry.getValueByName("ethaddr").c_str());
}

}  // namespace

int s32FallbackCreateEnv(const std::string& path) {
  debugPrintf("Warning: Environment was NOT LOADED from: %s", path.c_str());
  EnvironmentFactory().createEnvironment(g_oEnvEntry.getOmbrelType(), g_oEnvEntry);
  debugPrintf("Info: A default Environment was created in MEMORY.");
  if (g_oEnvEntry.saveEnvToXml(path, E_ENV_SAVE_ALL)) {
    debugPrintf("Info: A default Environment was created in FILE: %s", path.c_str());
    return 0;
  }
  debugPrintf("Warning: Environment not saved in FILE. A mismatch between memory and storage will occur.");
  return -1;
}

int s32InitEnvironment(const OmbrelArguments& arguments, const FileSystem& files,
                       Device::Manager* manager) {
  {
    // No other thread of ours yet, but the device library may run its own.
    EnvLockGuard guard(g_oEnvEntry);
    EnvironmentFactory().createEnvironment(arguments.platformType, g_oEnvEntry);
  }
  FileSystem::createDirIfMissing(files.getLocalRootDir());
  restrictToOwner(files.getLocalRootDir());
  FileSystem::createDirIfMissing(files.configPath());
  const fs::path path = files.flashConfigPath();
  cPersistentEnvironment::Instance().setEnvironmentFile(path.string());
  cPersistentEnvironment::Instance().setConfigurationFile(
      (files.configPath() / FileSystem::configFile()).string());

  FileSystem::createDirIfMissing(registryFolder(files));
  if (manager) {
    manager->setDeviceRegistryPath(registryFolder(files));
    manager->setTeachPlusPlayMode(arguments.teachplusplay);
    manager->reloadDeviceRegistry();
  }

  EnvLockGuard guard(g_oEnvEntry);

  int result = -1;
  bool maySave = true;
  if (!arguments.deviceFolder.empty()) {
    const Loaded loaded = loadAtStartup(path);
    const bool kept = loaded == Loaded::Fully || keepOriginal(path, loaded);
    if (loaded != Loaded::Not) {
      debugPrintf("Info: Environment WAS LOADED from: %s", path.c_str());
      result = 0;
    } else if (kept) {
      result = s32FallbackCreateEnv(path.string());
    } else {
      // Never write over a file that could neither be read nor kept.
      debugPrintf("Warning: Environment was NOT LOADED from: %s", path.c_str());
      debugPrintf("Warning: Environment not saved in FILE. A mismatch between memory and storage will occur.");
    }
    maySave = kept;
    if (cSingleEnv* name = g_oEnvEntry.getObjectByName("DeviceName")) {
      name->defaultValue = arguments.deviceFolder;
    }
  } else {
    debugPrintf("Warning: Without valid \"-d\" argument, Ombrel will not function properly!");
  }

  bool ipAccepted = false;
  if (!arguments.ip.empty()) {
    ipAccepted = g_oEnvEntry.setValue("ipaddr", arguments.ip);
    if (!ipAccepted) debugPrintf("Warning: Parameter IP is not valid: (%s)", arguments.ip.c_str());
  }
  if (!arguments.netmask.empty() && !g_oEnvEntry.setValue("netmask", arguments.netmask)) {
    debugPrintf("Warning: Parameter Netmask is not valid: (%s)", arguments.netmask.c_str());
  }
  g_oEnvEntry.setValue("ProductVersion", arguments.productVersion);
  const std::string date = DateTimeChanger::loadDate();
  if (bIsLocalHost()) g_oEnvEntry.setValue("DateTime", date.empty() ? "-" : date);

  NetworkInfo info;
  info.netmask = g_oEnvEntry.getValueByName("netmask");
  // A refused -ip is used nowhere: the device then looks for its interface.
  info.ip = ipAccepted ? arguments.ip : g_oEnvEntry.getValueByName("ipaddr");
  info.searchNic = !ipAccepted;
  if (arguments.teachplusplay) g_oEnvEntry.setValue("TeachPlusPlay", "1");
  info.nic = "eth0";
  debugPrintf("Special case for ARM: using prefered interface eth0");
  applyNetwork(info);
  printNetwork();

  if (maySave && !g_oEnvEntry.saveEnvToXml(path.string(), E_ENV_SAVE_ALL)) {
    debugPrintf("Warning: Environment not saved in FILE. A mismatch between memory and storage will occur.");
  }
  return result;
}

bool bIsLocalHost() {
  EnvLockGuard guard(g_oEnvEntry);
  return g_oEnvEntry.getOmbrelType() == EnvironmentFactory::Velmar();
}
