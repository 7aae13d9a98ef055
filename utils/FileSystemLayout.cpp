// The folder layout, the start-up setters and the path helpers.
#include <unistd.h>

#include <cstdlib>

#include <boost/filesystem/operations.hpp>

#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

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

// Holds the program's folder, not the program file, and is empty until setExecutablePath() has
// run.
fs::path FileSystem::executablePath;

void FileSystem::setExecutablePath(path programPath) {
  // Started through PATH, the start path names no folder: the cwd would be
  // taken for the program's folder.
  if (!programPath.has_parent_path()) {
    boost::system::error_code ec;
    path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) programPath = self;
  }
  // A relative start path is completed from the working folder at this moment. Links in the folder
  // part are resolved, but a program file that is itself a link gives the folder holding the link.
  // canonical throws if the folder does not exist.
  executablePath = fs::canonical(fs::absolute(programPath).parent_path());
}

// Hangs the whole layout off base: with base "/srv/t" and name "a", deviceFolder is
// "/srv/t/var/opt/ombrel/a" and card is "/srv/t/media/card". vendorFolder has to be set before
// deviceFolder, which is built from it.
EnvRoots EnvRoots::below(const fs::path& base, const fs::path& name) {
  EnvRoots roots;
  roots.vendorFolder = base / "var" / "opt" / "ombrel";
  roots.deviceFolder = roots.vendorFolder / name;
  roots.card = base / "media" / "card";
  roots.tempParent = base / "tmp";
  return roots;
}

fs::path FileSystem::getMountDir() const { return m_oRoots.card; }
fs::path FileSystem::assembleMountPath(const path& p) const { return getMountDir() / p; }
fs::path FileSystem::projectsPath() const { return getMountDir() / kProjectsFolder; }
fs::path FileSystem::teachPlusPath() const { return getMountDir() / kTeachPlusFolder; }
fs::path FileSystem::tmpPath() const { return getMountDir() / kTmpFolder; }
fs::path FileSystem::fontsPath() const { return getMountDir() / kFontsFolder; }
fs::path FileSystem::firmwarePath() const { return getMountDir() / kFirmwareFolder; }

// Resolves below the vendor folder, not below getMountDir(); the Procwarden and control-unit paths
// further down are built on it.
fs::path FileSystem::getCardPath(const path& p) const { return m_oRoots.vendorFolder / p; }

fs::path FileSystem::assemblePath(const path& p) const {
  return m_oRoots.deviceFolder / p;
}

fs::path FileSystem::localRootPath() const { return assemblePath(path()); }
fs::path FileSystem::getLocalRootDir() const { return m_oRoots.deviceFolder; }
// The configuration and the flash file lie in the device folder, unlike projects, fonts and
// firmware, which lie on the card.
fs::path FileSystem::configPath() const { return localRootPath() / kConfigFolder; }
fs::path FileSystem::flashConfigPath() const { return localRootPath() / kFlashFile; }

// The static local is built on the first call and lives until the program ends, so the returned
// reference stays valid for callers that keep it.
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

// Accepts a single path element: "a.xml" and "..a" pass, "a/b" and ".." do not. The explicit
// length 2 keeps the null character in the search set, as the string would otherwise end before
// it; a name holding one would be cut short at c_str().
bool FileSystem::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}
fs::path FileSystem::getExecutablePath() { return executablePath; }

// One level above the program's folder: for "/opt/x/bin" this is "/opt/x".
fs::path FileSystem::getInstallDir() {
  // The working folder never changes, so it is still the initial one.
  return fs::absolute(executablePath.parent_path());
}

fs::path FileSystem::getOmbrelPath() { return executablePath / "core"; }
fs::path FileSystem::getOmbrelRelativeToProcwardenPath() { return path(".") / "core"; }

fs::path FileSystem::getGigeServerRelativeToProcwardenPath() {
  return path(".") / "LumtrakGigEInterface";
}

fs::path FileSystem::getProcwardenCoreConf() const {
  return getCardPath(path()) / "Procwarden" / "procwarden.conf";
}

fs::path FileSystem::getProcwardenPidPath() const {
  return getCardPath(path()) / "Procwarden" / "pid";
}

fs::path FileSystem::getOmbrelInfoFilePath(const std::string& name) const {
  return getCardPath(path()) / "control-unit" / (name + "-infofile.xml");
}

fs::path FileSystem::combinePath(const std::string& a, const std::string& b) {
  return path(a) / b;
}

// Follows links, so a dangling link counts as missing here, whereas entryExists() looks at the
// link itself.
bool FileSystem::exists(const path& p) { return fs::exists(p); }

bool FileSystem::isSdCardMounted() const { return exists(getMountDir()); }

uint64_t FileSystem::getFreeCardSpace() const {
  boost::system::error_code ec;
  fs::space_info info = fs::space(getMountDir(), ec);
  // Counts the space open to unprivileged users, which can be less than all free blocks. Zero
  // stands for a full card and for a failed query alike.
  return ec ? 0 : info.available;
}

// Only tests whether p is a folder that this process may enter; the working folder is left as it
// is.
bool FileSystem::current_path(path p) {
  boost::system::error_code ec;
  if (!fs::is_directory(p, ec) || ec) return false;
  return ::access(p.c_str(), X_OK) == 0;
}

// Works on the text of the paths without touching the disk: "/a/b/c" from "/a" gives "b/c", and
// "/a/x" from "/a/b" gives "../x". Paths with nothing in common also give an empty result, so
// empty does not prove that the two are equal.
fs::path FileSystem::relativeTo(const path& p, const path& base) {
  path result = p.lexically_relative(base);
  return result == "." ? path() : result;  // a path relative to itself is empty here
}

// Compares the number at the start of each name, so "12-abc" and "012" both match 12. The first
// match wins, and found keeps its old value when there is none, which is how a caller can tell.
void FileSystem::validateProjectNumberInFileList(const std::vector<std::string>& names, int number,
                                                 std::string& found) {
  for (const std::string& name : names) {
    if (std::strtol(name.c_str(), nullptr, 10) == number) {
      found = name;
      return;
    }
  }
}
