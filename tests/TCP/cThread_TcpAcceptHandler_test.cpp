// The accept thread's back-off: a socket on which accept fails (not listening, no
// socket at all) costs a pause of the handed clock per pass, never a busy loop.

#include "TCP/cThread_TcpAcceptHandler.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "utils/ManualEnv.h"

namespace {

using namespace std::chrono_literals;

TEST(TcpAcceptHandler, AFailedAcceptPausesOnTheHandedClock) {
  const struct {
    const char* name;
    int (*make)();
  } cases[] = {
      {"a socket that does not listen", [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }},
      {"no socket", [] { return ::eventfd(0, EFD_CLOEXEC); }},
  };
  for (const auto& c : cases) {
    ManualEnv clock;
    std::atomic<int> limit{1};
    ConcurrentQueue<ConnectionDetails> queue;
    UniqueFd fd(c.make());
    ASSERT_TRUE(fd.isValid()) << c.name;
    cThread_TcpAcceptHandler handler(E_THREAD_TCP_ACCEPT, limit, std::move(fd), queue, clock);
    std::thread pass([&handler] { handler.loop(); });
    ASSERT_TRUE(clock.awaitSleepers(1)) << c.name;
    clock.advance(cThread_TcpAcceptHandler::kRetryPause - 1us);
    EXPECT_EQ(clock.sleepers(), 1) << c.name;  // still in its pause
    clock.advance(1us);
    pass.join();
    EXPECT_EQ(queue.size(), 0u) << c.name;
  }
}

}  // namespace
