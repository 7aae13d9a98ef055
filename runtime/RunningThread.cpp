/*
 * Ties a thread's life to its adapter: construction waits for setup(), and stopping signals first,
 * then joins.
 */
#include "runtime/RunningThread.h"

#include <utility>

RunningThread::RunningThread(std::shared_ptr<IRunnable> runnable, int)
    : adapter_(std::move(runnable)), thread_([this] { adapter_(); }) {
  adapter_.waitUntilSetUp();
}

RunningThread::~RunningThread() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == boost::this_thread::get_id()) {
    thread_.detach();  // the last owner let go from inside the worker
    return;
  }
  adapter_.signalStop();
  thread_.join();
}

void RunningThread::stopAndJoinAndDelete() {
  signalStop();
  joinAndDelete();
}

void RunningThread::signalStop() { adapter_.signalStop(); }

void RunningThread::joinAndDelete() {
  thread_.join();
  // Only after the join: until it ends, the thread uses the worker through the adapter.
  adapter_.releaseRunnable();
}
