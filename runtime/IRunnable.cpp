/*
 * Cuts the fixed prefix off the thread name and passes a worker's stop to its adapter.
 */
#include "runtime/IRunnable.h"

#include "runtime/RunnableStdAdapter.h"

namespace {
constexpr size_t kPrefixLength = 9;  // "E_THREAD_"
}

IRunnable::IRunnable(EnumThreadID id)
    : id_(id), name_(std::string(toStringEThread(id)).substr(kPrefixLength)) {}

IRunnable::~IRunnable() = default;

void IRunnable::stopThis() {
  if (owner_) owner_->signalStop();
}
