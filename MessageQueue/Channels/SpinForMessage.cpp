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

bool spinForMessage(Channel& channel, std::chrono::microseconds spin) {
  static const bool kSecondCpu = std::thread::hardware_concurrency() > 1;
  if (!kSecondCpu || spin.count() <= 0) return false;
  channel.pausePolling();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + spin;
  do {
    for (int i = 0; i < 16; ++i) {
      if (channel.hasMessage()) return true;
      cpuRelax();
    }
  } while (Clock::now() < until);
  return channel.hasMessage();
}
