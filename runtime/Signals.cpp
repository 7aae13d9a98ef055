/*
 * Both handlers set one atomic flag that signalReceived() reads.
 */
#include "runtime/Signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>

namespace {
std::atomic<std::uint8_t> signalReceivedFlag{0};
// An atomic built on a lock could deadlock if the handler interrupts its holder.
static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "used in a signal handler");
}  // namespace

void sigint_handler(int) { signalReceivedFlag.store(1); }

void sigterm_handler(int signal) { sigint_handler(signal); }

void registerSignalHandler() {
  std::signal(SIGINT, sigint_handler);
  std::signal(SIGTERM, sigterm_handler);
}

bool signalReceived() { return signalReceivedFlag.load() != 0; }
