#include "runtime/ThreadManager.h"

#include <algorithm>
#include <utility>

void ThreadManager::createThread(std::shared_ptr<IRunnable> runnable, int arg) {
  threads_.push_back(std::make_shared<RunningThread>(std::move(runnable), arg));
}

void ThreadManager::stop(EnumThreadID id) {
  auto it = std::find_if(threads_.begin(), threads_.end(),
                         [id](const std::shared_ptr<RunningThread>& t) { return t->getId() == id; });
  if (it == threads_.end()) return;
  (*it)->stopAndJoinAndDelete();
  threads_.erase(it);
}

void ThreadManager::stopAll() {
  // All are woken before the first join: a worker blocked on another one (a
  // full inbox, an answer) is released by that one's close, whatever the order.
  for (auto& thread : threads_) thread->signalStop();
  for (auto& thread : threads_) thread->joinAndDelete();
  threads_.clear();
}
