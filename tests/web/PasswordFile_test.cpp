/*
 * Writes the password file for a changing web-passwd entry and checks the file on disk,
 * bPasswordFileExists and the login lookup against each other. The entry lives in the global
 * g_oEnvEntry, while the file goes below private roots made for the test.
 */
#include "web/PasswordFile.h"

#include <gtest/gtest.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "environment/EnvLockGuard.h"
#include "environment/Environment.h"
#include "environment/EnvironmentFactory.h"
#include "tests/utils/PrivateRoots.h"

namespace {

// Holds the environment's lock while setting the value. A failed ASSERT leaves only this helper,
// not the calling test.
void setPassword(const std::string& value) {
  EnvLockGuard lock(g_oEnvEntry);
  ASSERT_TRUE(g_oEnvEntry.setValue("web-passwd", value));
}

// The file, and the logins read from it, are those of the server's own device folder.
TEST(PasswordFile, IsKeptInTheDeviceFolderOfTheServersRoots) {
  const PrivateRoots roots;
  ASSERT_TRUE(FileSystem::createDirIfMissing(roots.files().getLocalRootDir()));
  EnvironmentFactory().createEnvironment(EnvironmentFactory::Ombrel(), g_oEnvEntry);
  const ServerConfig config = serverConfig(roots.files());
  PasswordFile file(config);
  const boost::filesystem::path written = roots.files().getLocalRootDir() / "pw.htpasswd";
  const struct {
    const char* password;
    bool kept;
  } kCases[] = {{"pw-1", true}, {"no_password", false}};
  // The order matters: the first password creates the file, so the second case shows that
  // "no_password" removes an existing one. Writing returns 0 both times.
  for (const auto& c : kCases) {
    setPassword(c.password);
    EXPECT_EQ(s32WritePasswdFile(file), 0) << c.password;
    EXPECT_EQ(boost::filesystem::exists(written), c.kept) << c.password;
    EXPECT_EQ(bPasswordFileExists(file), c.kept) << c.password;
    std::string ha1;
    EXPECT_EQ(file.logins.bFind("admin", config.authenticationDomain, ha1), c.kept) << c.password;
  }
}

}  // namespace
