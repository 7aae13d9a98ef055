/*
 * Polls the channel's waiting flag in short bursts between clock readings until a message shows or
 * the time is up.
 */
#include "MessageQueue/Channels/SpinForMessage.h"

#include <thread>

#include "MessageQueue/Channels/Channel.h"

namespace {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

}  // namespace

bool spinForMessage(Channel& channel, std::chrono::microseconds spin,
                    std::chrono::nanoseconds* took) {
  static const bool kSecondCpu = std::thread::hardware_concurrency() > 1;
  // An unknown CPU count is reported as 0 and so means no spin; `took` then keeps the caller's
  // value.
  if (!kSecondCpu || spin.count() <= 0) return false;
  channel.pausePolling();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + spin;
  Clock::time_point now = start;
  bool found = false;
  do {
    // Sixteen looks per clock reading keep the clock's cost low; the deadline may be overrun by
    // one burst.
    for (int i = 0; i < 16 && !found; ++i) {
      found = channel.hasMessage();
      if (!found) cpuRelax();
    }
    now = Clock::now();
  } while (!found && now < until);
  if (took) *took = now - start;
  return found || channel.hasMessage();
}
