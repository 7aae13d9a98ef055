#include "runtime/Shutdown.h"

#include <gtest/gtest.h>

#include <mutex>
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
      debugPrintf("reboot");
    });
    return testing::internal::GetCapturedStdout();
  }

  ThreadManager threads;
  int reboots = 0;
};

TEST_F(Shutdown, StopsWorkersThenPrintsReasonsInOrder) {
  startWorkers();
  requestProcessClose("Close event detected");
  requestProcessClose("Error: Tried 3 times unsuccessfully to bind the TCP socket");
  EXPECT_EQ(shutdown(),
            "done command\ndone agent\ndone tcp\n"
            "Exit reason: (Close event detected)\n"
            "Exit reason: (Error: Tried 3 times unsuccessfully to bind the TCP socket)\n"
            "Exited.\n");
  EXPECT_EQ(reboots, 0);
  EXPECT_EQ(threads.size(), 0u);
}

TEST_F(Shutdown, RebootsOnceAfterExited) {
  startWorkers();
  requestProcessClose("Firmware update", true);
  std::string out = shutdown();
  EXPECT_EQ(reboots, 1);
  EXPECT_NE(out.find("Exit reason: (Firmware update)\nExited.\nreboot\n"), std::string::npos) << out;
}

TEST_F(Shutdown, ReasonTextIsPrintedLiterally) {
  requestProcessClose("%s%n%d");
  EXPECT_EQ(shutdown(), "Exit reason: (%s%n%d)\nExited.\n");
}

}  // namespace
