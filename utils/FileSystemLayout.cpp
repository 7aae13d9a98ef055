// The folder layout, the start-up setters and the path helpers.
#include <unistd.h>

#include <cstdlib>

#include <boost/filesystem/operations.hpp>

#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

// The vendor directory directly under /var/opt.
constexpr const char* kVendorDir = "ombrel";

constexpr const char* kHomeFolder = "/home/root";
constexpr const char* kProjectsFolder = "projects";
constexpr const char* kConfigFolder = "config";
constexpr const char* kTeachPlusFolder = "teach-plus";
constexpr const char* kTmpFolder = "tmp";
constexpr const char* kFontsFolder = "fonts";
constexpr const char* kFirmwareFolder = "firmware";
constexpr const char* kFlashFile = "flash.xml";
constexpr const char* kProjectSuffix = ".q_p";

}  // namespace

fs::path FileSystem::executablePath;
fs::path FileSystem::m_DeviceIdentifierDir;
bool FileSystem::m_bLocalRootSet = false;

void FileSystem::setExecutablePath(path programPath) {
  // Started through PATH, the start path names no folder: the cwd would be
  // taken for the program's folder.
  if (!programPath.has_parent_path()) {
    boost::system::error_code ec;
    path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) programPath = self;
  }
  executablePath = fs::canonical(fs::absolute(programPath).parent_path());
}

void FileSystem::setLocalRootDir(const path& name) {
  m_DeviceIdentifierDir = name;
  m_bLocalRootSet = true;
}

fs::path FileSystem::getMountDir() { return path("/") / "media" / "card"; }
fs::path FileSystem::assembleMountPath(const path& p) { return getMountDir() / p; }
fs::path FileSystem::projectsPath() { return getMountDir() / kProjectsFolder; }
fs::path FileSystem::teachPlusPath() { return getMountDir() / kTeachPlusFolder; }
fs::path FileSystem::tmpPath() { return getMountDir() / kTmpFolder; }
fs::path FileSystem::fontsPath() { return getMountDir() / kFontsFolder; }
fs::path FileSystem::firmwarePath() { return getMountDir() / kFirmwareFolder; }

fs::path FileSystem::getCardPath(const path& p) {
  return path("/") / "var" / "opt" / kVendorDir / p;
}

fs::path FileSystem::assemblePath(const path& p) {
  return getCardPath(m_DeviceIdentifierDir) / p;
}

fs::path FileSystem::localRootPath() { return assemblePath(path()); }
fs::path FileSystem::getLocalRootDir() { return getCardPath(m_DeviceIdentifierDir); }
fs::path FileSystem::configPath() { return localRootPath() / kConfigFolder; }
fs::path FileSystem::flashConfigPath() { return localRootPath() / kFlashFile; }

const fs::path& FileSystem::configFile() {
  static const path name("Configuration.xml");
  return name;
}

const fs::path& FileSystem::identFile() {
  static const path name("Identification.xml");
  return name;
}

fs::path FileSystem::vexaloRootPath() { return path(kHomeFolder); }
std::string FileSystem::projectSuffix() { return kProjectSuffix; }

bool FileSystem::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}
fs::path FileSystem::getExecutablePath() { return executablePath; }

fs::path FileSystem::getInstallDir() {
  // The working folder never changes, so it is still the initial one.
  return fs::absolute(executablePath.parent_path());
}

fs::path FileSystem::getOmbrelPath() { return executablePath / "core"; }
fs::path FileSystem::getOmbrelRelativeToProcwardenPath() { return path(".") / "core"; }

fs::path FileSystem::getGigeServerRelativeToProcwardenPath() {
  return path(".") / "LumtrakGigEInterface";
}

fs::path FileSystem::getProcwardenCoreConf() {
  return getCardPath(path()) / "Procwarden" / "procwarden.conf";
}

fs::path FileSystem::getProcwardenPidPath() {
  return getCardPath(path()) / "Procwarden" / "pid";
}

fs::path FileSystem::getOmbrelInfoFilePath(const std::string& name) {
  return getCardPath(path()) / "control-unit" / (name + "-infofile.xml");
}

fs::path FileSystem::combinePath(const std::string& a, const std::string& b) {
  return path(a) / b;
}

bool FileSystem::exists(const path& p) { return fs::exists(p); }

bool FileSystem::isSdCardMounted() { return exists(getMountDir()); }

uint64_t FileSystem::getFreeCardSpace() {
  boost::system::error_code ec;
  fs::space_info info = fs::space(getMountDir(), ec);
  return ec ? 0 : info.available;
}

bool FileSystem::current_path(path p) {
  boost::system::error_code ec;
  if (!fs::is_directory(p, ec) || ec) return false;
  return ::access(p.c_str(), X_OK) == 0;
}

fs::path FileSystem::relativeTo(const path& p, const path& base) {
  path result = p.lexically_relative(base);
  return result == "." ? path() : result;  // a path relative to itself is empty here
}

void FileSystem::validateProjectNumberInFileList(const std::vector<std::string>& names, int number,
                                                 std::string& found) {
  for (const std::string& name : names) {
    if (std::strtol(name.c_str(), nullptr, 10) == number) {
      found = name;
      return;
    }
  }
}
