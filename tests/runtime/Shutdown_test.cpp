/*
 * Runs shutdownProcess() with stdout captured and checks the order of what it does: the workers
 * finish, each recorded reason is printed, then "Exited.", and last comes the reboot if one was
 * requested. The reasons and the reboot flag are process-wide state filled by
 * requestProcessClose(), so the fixture clears them before each test. The reboot is a callback
 * that only counts and prints.
 */
#include "runtime/Shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ProbeRunnable.h"
#include "runtime/ProcessClose.h"
#include "runtime/ThreadManager.h"
#include "utils/Debug.h"

namespace {

class Shutdown : public testing::Test {
 protected:
  void SetUp() override {
    g_u32SecondsToClose = 0;
    bDoReboot = false;
    g_oExitLogs.take();
  }

  // Three workers that print their name when done, in creation order.
  void startWorkers() {
    for (const char* name : {"command", "agent", "tcp"}) {
      auto worker = std::make_shared<ProbeRunnable>();
      worker->onDone = [name](ProbeRunnable&) { debugPrintf("done %s", name); };
      threads.createThread(worker, 0);
    }
  }

  std::string shutdown() {
    testing::internal::CaptureStdout();
    shutdownProcess(threads, [this] {
      ++reboots;
      // Goes to the same captured stdout, so the test can check that the reboot comes after
      // "Exited.".
      debugPrintf("reboot");
    });
    return testing::internal::GetCapturedStdout();
  }

  ThreadManager threads;
  int reboots = 0;
};

// Every worker is signalled before the first join, so they end side by side: all
// are done before the reasons, in whatever order their threads got there.
TEST_F(Shutdown, StopsWorkersThenPrintsReasonsInOrder) {
  startWorkers();
  requestProcessClose("Close event detected");
  requestProcessClose("Error: Tried 3 times unsuccessfully to bind the TCP socket");
  const std::string out = shutdown();
  const std::string reasons =
      "Exit reason: (Close event detected)\n"
      "Exit reason: (Error: Tried 3 times unsuccessfully to bind the TCP socket)\n"
      "Exited.\n";
  // Guards the unsigned subtractions below, which would wrap around if the output were shorter
  // than the expected ending.
  ASSERT_GE(out.size(), reasons.size());
  std::vector<std::string> dones;
  // Everything before the fixed ending must be worker lines, so an extra line there also fails the
  // comparison.
  std::istringstream lines(out.substr(0, out.size() - reasons.size()));
  for (std::string line; std::getline(lines, line);) dones.push_back(line);
  std::sort(dones.begin(), dones.end());
  EXPECT_EQ(dones, (std::vector<std::string>{"done agent", "done command", "done tcp"})) << out;
  EXPECT_EQ(out.substr(out.size() - reasons.size()), reasons);
  EXPECT_EQ(reboots, 0);
  EXPECT_EQ(threads.size(), 0u);
}

TEST_F(Shutdown, RebootsOnceAfterExited) {
  startWorkers();
  requestProcessClose("Firmware update", true);
  std::string out = shutdown();
  EXPECT_EQ(reboots, 1);
  // Searches for the ending only, because the workers' lines stand before it in no fixed order.
  EXPECT_NE(out.find("Exit reason: (Firmware update)\nExited.\nreboot\n"), std::string::npos) << out;
}

TEST_F(Shutdown, ReasonTextIsPrintedLiterally) {
  // Used as a printf format, this text would read arguments that were not passed, and %n would
  // write through one. No worker runs here, so the whole output can be compared.
  requestProcessClose("%s%n%d");
  EXPECT_EQ(shutdown(), "Exit reason: (%s%n%d)\nExited.\n");
}

}  // namespace
