/*
 * Pins down the paths FileSystem derives from its roots, along with the static helpers that
 * compare paths, pick project files and test folders. Most tests are tables of a computed path and
 * the expected one, first with the default roots, then with another device name or base folder.
 * These compare names and need nothing on disk. The tests of the executable path, the card and the
 * existence checks touch real folders, below private roots where they have to create some. The
 * executable path is set through a static call, so it outlasts the object and the test that set
 * it.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;
using path = fs::path;

TEST(FileSystemLayout, CardFolders) {
  const FileSystem files;  // the device's own roots
  struct Row {
    path got;
    const char* want;
  } rows[] = {
      {files.getMountDir(), "/media/card"},
      {files.assembleMountPath("x/y"), "/media/card/x/y"},
      {files.projectsPath(), "/media/card/projects"},
      {files.teachPlusPath(), "/media/card/teach-plus"},
      {files.tmpPath(), "/media/card/tmp"},
      {files.fontsPath(), "/media/card/fonts"},
      {files.firmwarePath(), "/media/card/firmware"},
      {files.getCardPath("x"), "/var/opt/ombrel/x"},
      {FileSystem::vexaloRootPath(), "/home/root"},
      {FileSystem::getOmbrelRelativeToProcwardenPath(), "./core"},
      {FileSystem::getGigeServerRelativeToProcwardenPath(), "./LumtrakGigEInterface"},
      {files.getProcwardenCoreConf(), "/var/opt/ombrel/Procwarden/procwarden.conf"},
      {files.getProcwardenPidPath(), "/var/opt/ombrel/Procwarden/pid"},
      {files.getOmbrelInfoFilePath("cam"), "/var/opt/ombrel/control-unit/cam-infofile.xml"},
      {FileSystem::combinePath("/a", "b"), "/a/b"},
      {FileSystem::configFile(), "Configuration.xml"},
      {FileSystem::identFile(), "Identification.xml"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, path(row.want));
  EXPECT_EQ(FileSystem::projectSuffix(), ".q_p");
}

TEST(FileSystemLayout, DeviceFolderFollowsTheNameGiven) {
  struct Row {
    const char* name;
    const char* root;
  } rows[] = {{"application", "/var/opt/ombrel/application"},
              {"", "/var/opt/ombrel"}};  // an empty name maps to the vendor directory
  // The name moves the device's own folder, config and flash file. The card and the Procwarden
  // folder lie outside it and stay the same for both rows.
  for (const Row& row : rows) {
    const FileSystem files(EnvRoots::below("/", row.name));
    const path root(row.root);
    EXPECT_EQ(files.localRootPath(), root);
    EXPECT_EQ(files.getLocalRootDir(), root);
    EXPECT_EQ(files.assemblePath("f"), root / "f");
    EXPECT_EQ(files.configPath(), root / "config");
    EXPECT_EQ(files.flashConfigPath(), root / "flash.xml");
    EXPECT_EQ(files.getMountDir(), path("/media/card"));
    EXPECT_EQ(files.getProcwardenPidPath(), path("/var/opt/ombrel/Procwarden/pid"));
  }
}

TEST(FileSystemLayout, EveryPathFollowsTheRootsGiven) {
  // The base is put in front of every root, including the card and the temporary folder, so a
  // whole tree can be moved elsewhere without a change to the paths inside it.
  const FileSystem files(EnvRoots::below("/base", "dev"));
  struct Row {
    path got;
    const char* want;
  } rows[] = {
      {files.getMountDir(), "/base/media/card"},
      {files.projectsPath(), "/base/media/card/projects"},
      {files.fontsPath(), "/base/media/card/fonts"},
      {files.getCardPath("x"), "/base/var/opt/ombrel/x"},
      {files.configPath(), "/base/var/opt/ombrel/dev/config"},
      {files.flashConfigPath(), "/base/var/opt/ombrel/dev/flash.xml"},
      {files.getProcwardenCoreConf(), "/base/var/opt/ombrel/Procwarden/procwarden.conf"},
      {files.roots().tempParent, "/base/tmp"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, path(row.want));
}

TEST(FileSystemLayout, ExecutablePathIsTheProgramsCanonicalFolder) {
  const PrivateRoots roots;
  const path bin = roots.base() / "layout-bin";
  // The detour through ".." must disappear: the stored folder is expected to equal the plain
  // "layout-bin". Resolving it needs the folder to exist, which is why it is created before the
  // call.
  const path program = bin / ".." / "layout-bin" / "core";
  fs::create_directories(bin);
  std::ofstream(program.string()) << "";
  FileSystem::setExecutablePath(program);
  EXPECT_EQ(FileSystem::getExecutablePath(), bin);
  EXPECT_EQ(FileSystem::getOmbrelPath(), FileSystem::getExecutablePath() / "core");
  EXPECT_EQ(FileSystem::getInstallDir(), FileSystem::getExecutablePath().parent_path());

  // Started through PATH: no folder in the start path, the cwd is not it.
  const path self = fs::read_symlink("/proc/self/exe");
  // Skips this part when the folder of the running program can no longer be found, since the
  // canonical form of a missing path cannot be taken.
  if (fs::exists(self.parent_path())) {
    // A bare file name has no folder to resolve, so the expected answer is the folder of the
    // running program, taken from /proc/self/exe.
    FileSystem::setExecutablePath(self.filename());
    EXPECT_EQ(FileSystem::getExecutablePath(), fs::canonical(self.parent_path()));
  }

  // A folder that does not exist raises an exception instead of storing a path that leads nowhere.
  EXPECT_THROW(FileSystem::setExecutablePath("/no/such/folder/core"), fs::filesystem_error);
}

// The shared leading part is dropped and each remaining step of the base becomes "..". For "/a/b"
// seen from "/a/c/d" the shared part is "/a", "c" and "d" give two steps up, and "b" follows.
// Equal paths give an empty path, not ".".
TEST(FileSystemLayout, RelativeTo) {
  struct Row {
    const char* p;
    const char* base;
    const char* want;
  } rows[] = {
      {"/tmp/x/y/f", "/tmp/x", "y/f"},
      {"/a/b", "/a/c/d", "../../b"},
      {"/a/b", "/a/b", ""},
      {"/media/card/x.q_p", "/media/card/projects", "../x.q_p"},
      {"rel/f", "rel", "f"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileSystem::relativeTo(row.p, row.base), path(row.want)) << row.p << " " << row.base;
  }
}

TEST(FileSystemLayout, ValidateProjectNumberInFileList) {
  // The number is read from the start of each name: "007_x.q_p" counts as 7, leading blanks and a
  // minus sign are accepted, and a name without digits in front counts as 0. That is why asking
  // for 0 finds "plain.q_p".
  const std::vector<std::string> names = {"12_a.q_p", "plain.q_p", "007_x.q_p", " 3 spaced", "-4neg"};
  struct Row {
    int number;
    const char* want;
  } rows[] = {{7, "007_x.q_p"}, {12, "12_a.q_p"}, {0, "plain.q_p"}, {3, " 3 spaced"},
              {-4, "-4neg"},    {99, "unchanged"}};
  for (const Row& row : rows) {
    // Set before each call because a number that matches nothing, such as 99, leaves the caller's
    // string untouched.
    std::string found = "unchanged";
    FileSystem::validateProjectNumberInFileList(names, row.number, found);
    EXPECT_EQ(found, row.want) << row.number;
  }
}

TEST(FileSystemLayout, CurrentPathTestsAFolderWithoutEnteringIt) {
  const PrivateRoots roots;
  const path tmp = roots.roots().tempParent;
  // Remembered to show that the call merely tests the folder: the working directory belongs to the
  // whole process and must be the same afterwards.
  const path before = fs::current_path();
  fs::create_directories(tmp / "enter");
  { std::ofstream((tmp / "file").string()) << "x"; }
  EXPECT_TRUE(FileSystem::current_path(tmp / "enter"));
  EXPECT_FALSE(FileSystem::current_path(tmp / "file"));
  EXPECT_FALSE(FileSystem::current_path(tmp / "missing"));
  EXPECT_EQ(fs::current_path(), before);
}

TEST(FileSystemLayout, CardPresenceAndSpace) {
  const PrivateRoots roots;
  const FileSystem& files = roots.files();
  EXPECT_FALSE(files.isSdCardMounted());
  // Without a card the free space is 0, not the space of the file system that lies below the mount
  // folder.
  EXPECT_EQ(files.getFreeCardSpace(), 0u);

  roots.insertCard();
  EXPECT_TRUE(files.isSdCardMounted());
  // The space of the file system the card folder is on, as statvfs gives it.
  struct statvfs info {};
  ASSERT_EQ(::statvfs(files.getMountDir().c_str(), &info), 0);
  const uint64_t space = files.getFreeCardSpace();
  EXPECT_GT(space, 0u);
  // Free space changes while other programs write, so it is held against the total size instead of
  // an exact figure. statvfs counts f_blocks in units of f_frsize, hence the product.
  EXPECT_LE(space, static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
  roots.removeCard();
  EXPECT_FALSE(files.isSdCardMounted());
}

TEST(FileSystemLayout, ExistsRaisesOnlyForOtherFailuresThanAMissingPath) {
  const PrivateRoots roots;
  // A missing path is an ordinary false. The name at the end is a single component of 256 * 16 =
  // 4096 letters, beyond the 255 bytes Linux file systems commonly allow, so the lookup fails for
  // another reason and raises.
  EXPECT_FALSE(FileSystem::exists(roots.base() / "none"));
  EXPECT_TRUE(FileSystem::exists(roots.base()));
  // A name too long for the system is no missing path.
  EXPECT_THROW(FileSystem::exists(path(std::string(256 * 16, 'a'))), fs::filesystem_error);
}
