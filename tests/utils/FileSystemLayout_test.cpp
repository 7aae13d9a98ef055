#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/FakeRoots.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;
using path = fs::path;

TEST(FileSystemLayout, CardFolders) {
  struct Row {
    path got;
    const char* want;
  } rows[] = {
      {FileSystem::getMountDir(), "/media/card"},
      {FileSystem::assembleMountPath("x/y"), "/media/card/x/y"},
      {FileSystem::projectsPath(), "/media/card/projects"},
      {FileSystem::teachPlusPath(), "/media/card/teach-plus"},
      {FileSystem::tmpPath(), "/media/card/tmp"},
      {FileSystem::fontsPath(), "/media/card/fonts"},
      {FileSystem::firmwarePath(), "/media/card/firmware"},
      {FileSystem::getCardPath("x"), "/var/opt/ombrel/x"},
      {FileSystem::vexaloRootPath(), "/home/root"},
      {FileSystem::getOmbrelRelativeToProcwardenPath(), "./core"},
      {FileSystem::getGigeServerRelativeToProcwardenPath(), "./LumtrakGigEInterface"},
      {FileSystem::getProcwardenCoreConf(), "/var/opt/ombrel/Procwarden/procwarden.conf"},
      {FileSystem::getProcwardenPidPath(), "/var/opt/ombrel/Procwarden/pid"},
      {FileSystem::getOmbrelInfoFilePath("cam"), "/var/opt/ombrel/control-unit/cam-infofile.xml"},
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
  for (const Row& row : rows) {
    FileSystem::setLocalRootDir(row.name);
    const path root(row.root);
    EXPECT_EQ(FileSystem::localRootPath(), root);
    EXPECT_EQ(FileSystem::getLocalRootDir(), root);
    EXPECT_EQ(FileSystem::assemblePath("f"), root / "f");
    EXPECT_EQ(FileSystem::configPath(), root / "config");
    EXPECT_EQ(FileSystem::flashConfigPath(), root / "flash.xml");
  }
}

TEST(FileSystemLayout, ExecutablePathIsTheProgramsCanonicalFolder) {
  // A program of our own: the test's real folder may lie under the fresh /tmp.
  const path program = "/tmp/layout-bin/../layout-bin/core";
  fs::create_directories("/tmp/layout-bin");
  std::ofstream(program.string()) << "";
  FileSystem::setExecutablePath(program);
  EXPECT_EQ(FileSystem::getExecutablePath(), path("/tmp/layout-bin"));
  EXPECT_EQ(FileSystem::getOmbrelPath(), FileSystem::getExecutablePath() / "core");
  EXPECT_EQ(FileSystem::getInstallDir(), FileSystem::getExecutablePath().parent_path());

  // Started through PATH: no folder in the start path, the cwd is not it.
  const path self = fs::read_symlink("/proc/self/exe");
  if (fs::exists(self.parent_path())) {
    FileSystem::setExecutablePath(self.filename());
    EXPECT_EQ(FileSystem::getExecutablePath(), fs::canonical(self.parent_path()));
  }

  EXPECT_THROW(FileSystem::setExecutablePath("/no/such/folder/core"), fs::filesystem_error);
}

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
  const std::vector<std::string> names = {"12_a.q_p", "plain.q_p", "007_x.q_p", " 3 spaced", "-4neg"};
  struct Row {
    int number;
    const char* want;
  } rows[] = {{7, "007_x.q_p"}, {12, "12_a.q_p"}, {0, "plain.q_p"}, {3, " 3 spaced"},
              {-4, "-4neg"},    {99, "unchanged"}};
  for (const Row& row : rows) {
    std::string found = "unchanged";
    FileSystem::validateProjectNumberInFileList(names, row.number, found);
    EXPECT_EQ(found, row.want) << row.number;
  }
}

TEST(FileSystemLayout, CurrentPathTestsAFolderWithoutEnteringIt) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  const path before = fs::current_path();
  fs::create_directories("/tmp/enter");
  { std::ofstream("/tmp/file") << "x"; }
  EXPECT_TRUE(FileSystem::current_path("/tmp/enter"));
  EXPECT_FALSE(FileSystem::current_path("/tmp/file"));
  EXPECT_FALSE(FileSystem::current_path("/tmp/missing"));
  EXPECT_EQ(fs::current_path(), before);
}

TEST(FileSystemLayout, CardPresenceAndSpace) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  fake_roots::removeCard();
  EXPECT_FALSE(FileSystem::isSdCardMounted());
  EXPECT_EQ(FileSystem::getFreeCardSpace(), 0u);

  fake_roots::insertCard();
  ASSERT_TRUE(fake_roots::mountTmpfs("/media/card", "size=1m"));
  EXPECT_TRUE(FileSystem::isSdCardMounted());
  const uint64_t space = FileSystem::getFreeCardSpace();
  EXPECT_GT(space, 0u);
  EXPECT_LE(space, 1024u * 1024u);
  fake_roots::removeCard();
}

TEST(FileSystemLayout, ExistsRaisesOnlyForOtherFailuresThanAMissingPath) {
  OMBREL_REQUIRE_FAKE_ROOTS();
  EXPECT_FALSE(FileSystem::exists("/tmp/none"));
  EXPECT_TRUE(FileSystem::exists("/tmp"));
  // A name too long for the system is no missing path.
  EXPECT_THROW(FileSystem::exists(path(std::string(256 * 16, 'a'))), fs::filesystem_error);
}
