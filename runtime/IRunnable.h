#pragma once
// Base of every long-lived worker: setup() once, loop() while running, done().

#include <string>

#include "MessageQueue/Enums.h"

class RunnableStdAdapter;

class IRunnable {
 public:
  // Throws std::out_of_range for a thread name shorter than its "E_THREAD_" prefix.
  explicit IRunnable(EnumThreadID id);
  IRunnable(const IRunnable&) = delete;
  IRunnable& operator=(const IRunnable&) = delete;

  virtual void setup() = 0;
  virtual void loop() = 0;
  virtual void done() = 0;
  virtual EnumThreadID getId() const { return id_; }
  // Runs on the stopping thread, concurrently with loop(): a worker that
  // blocks in loop() wakes itself here (closes its channel, shuts its socket).
  virtual void onCloseEvent() {}
  virtual ~IRunnable();

  // Set by the adapter that runs this worker, before its thread starts.
  void setOwner(RunnableStdAdapter* owner) { owner_ = owner; }
  // Ends the own thread from inside loop(): the current loop() returns, done() follows.
  void stopThis();
  // The thread name without "E_THREAD_", e.g. "COMMAND".
  const char* getName() const { return name_.c_str(); }

 private:
  RunnableStdAdapter* owner_ = nullptr;  // not owned; written only while no thread runs us
  const EnumThreadID id_;
  const std::string name_;
};
