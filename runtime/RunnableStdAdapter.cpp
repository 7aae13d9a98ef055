#include "runtime/RunnableStdAdapter.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "runtime/ProcessClose.h"
#include "utils/Mutex.h"

namespace {

// The worker is gone: the process ends in order instead of by std::terminate.
// Out of memory the reason may not be recordable; the countdown starts anyway.
void vCloseProcessAfter(const IRunnable& runnable, const char* what) noexcept {
  try {
    requestProcessClose(std::string("Unhandled exception in thread ") +
                        toStringEThread(runnable.getId()) + ": " + what);
  } catch (...) {
    g_u32SecondsToClose.store(1);
  }
}

// The worker's short name as the thread's name (15 characters at most), so that
// per-thread figures of the process can be told apart. Only a label: a failure is
// reported and the worker runs on.
void vNameThisThread(const IRunnable& runnable) {
  const std::string name = std::string(runnable.getName()).substr(0, 15);
  const int error = pthread_setname_np(pthread_self(), name.c_str());
  if (error != 0) {
    fprintf(stderr, "Warning: thread name %s not set: %s\n", name.c_str(), strerror(error));
  }
}

}  // namespace

RunnableStdAdapter::RunnableStdAdapter(std::shared_ptr<IRunnable> runnable)
    : runnable_(std::move(runnable)) {
  runnable_->setOwner(this);
}

void RunnableStdAdapter::operator()() {
  vNameThisThread(*runnable_);
  try {
    struct SetUpMark {
      RunnableStdAdapter& adapter;
      ~SetUpMark() { adapter.markSetUp(); }
    };
    {
      SetUpMark mark{*this};
      runnable_->setup();
    }
    // Read before the first loop() too: a stop during setup() skips loop().
    while (running_.load()) runnable_->loop();
    runnable_->done();
  } catch (const std::exception& e) {
    fprintf(stderr, "ERROR: Unhandled exception in RunnableStdAdapter e.what(): %s\n", e.what());
    vCloseProcessAfter(*runnable_, e.what());
  } catch (...) {
    fprintf(stderr, "ERROR: Unhandled unknown exception in RunnableStdAdapter\n");
    vCloseProcessAfter(*runnable_, "unknown exception");
  }
}

void RunnableStdAdapter::signalStop() {
  running_.store(false);
  runnable_->onCloseEvent();
}

void RunnableStdAdapter::waitUntilSetUp() {
  MutexLock lock(setUpMutex_);
  setUpChanged_.wait(setUpMutex_, [this]() REQUIRES(setUpMutex_) { return setUp_; });
}

void RunnableStdAdapter::markSetUp() {
  {
    MutexLock lock(setUpMutex_);
    setUp_ = true;
  }
  setUpChanged_.notifyAll();
}

void RunnableStdAdapter::releaseRunnable() {
  if (!runnable_) return;
  // Someone else may keep the worker: it must not call back into us later.
  runnable_->setOwner(nullptr);
  runnable_.reset();
}

EnumThreadID RunnableStdAdapter::getId() const {
  return runnable_ ? runnable_->getId() : E_THREAD_UNKNOWN;
}
