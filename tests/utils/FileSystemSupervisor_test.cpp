/*
 * Covers the two pieces used to talk to the supervisor: creating a named pipe in the Procwarden
 * folder, and waiting for an answer on a descriptor. The wait returns 1 for data, 0 for a timeout
 * and -1 for a bad descriptor.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "tests/MessageQueue/CapturedLog.h"
#include "tests/utils/PrivateRoots.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

namespace {

class FileSystemSupervisor : public testing::Test {
 protected:
  // The folder has to exist first: creating a pipe does not make it, as the refusal after
  // remove_all shows.
  void SetUp() override { fs::create_directories(m_oFolder); }
  const PrivateRoots m_oRoots;
  const FileSystem& m_oFiles = m_oRoots.files();
  const fs::path m_oFolder = m_oRoots.roots().vendorFolder / "Procwarden";
};

}  // namespace

TEST_F(FileSystemSupervisor, PipeIsPrivateToTheUser) {
  const std::string pipe = m_oFiles.createIPCPipeChannel("core.pipe");
  ASSERT_EQ(pipe, (m_oFolder / "core.pipe").string());
  struct stat info;
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // The mask cuts off the file type bits, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(m_oFiles.createIPCPipeChannel("core.pipe"), pipe);  // reused
}

TEST_F(FileSystemSupervisor, PipeRefusesWhatIsNoPipe) {
  std::ofstream((m_oFolder / "plain").string()) << "x";
  EXPECT_EQ(m_oFiles.createIPCPipeChannel("plain"), "");
  fs::remove_all(m_oFolder);
  EXPECT_EQ(m_oFiles.createIPCPipeChannel("core.pipe"), "");
}

TEST_F(FileSystemSupervisor, WaitForInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Room for the 32 bytes one read takes plus the terminator that lets the buffer be used as a
  // string.
  char buffer[33];

  CapturedLog timeout;
  EXPECT_EQ(FileSystem::waitForInputOnFileDescriptor(fds[0], 10, buffer), 0);
  EXPECT_TRUE(timeout.contains("Waiting answer from the procwarden ..."));
  EXPECT_TRUE(timeout.contains("Waiting timed out without an answer ..."));

  const std::string answer(40, 'k');  // more than one read takes
  // Of these 40 bytes 32 are read, and 8 stay in the pipe.
  ASSERT_EQ(::write(fds[1], answer.data(), answer.size()), 40);
  CapturedLog readable;
  EXPECT_EQ(FileSystem::waitForInputOnFileDescriptor(fds[0], 1000, buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(32, 'k'));
  EXPECT_TRUE(readable.contains("Procwarden responded with 32 bytes of data : " + std::string(32, 'k') +
                                "\n"));

  CapturedLog none;
  EXPECT_EQ(FileSystem::waitForInputOnFileDescriptor(-1, 10, buffer), -1);
  EXPECT_EQ(none.text(), "");
  ::close(fds[0]);
  ::close(fds[1]);
}
