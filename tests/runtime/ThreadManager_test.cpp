/*
 * Gives ThreadManager probe workers whose hooks write to a shared journal, and reads the order of
 * events from it. Close entries are written by the stopping thread, so their order across workers
 * is fixed. Done entries are written by the workers themselves, so they are checked only by count,
 * by name or against the same worker's close. Each journal is declared before its manager and so
 * outlives it, because the hooks hold a reference to the journal.
 */
#include "runtime/ThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ProbeRunnable.h"
#include "runtime/Semaphore.h"

namespace {

// What happened, in order, across the stopping thread and the workers.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy made under the lock, so a caller can walk it while workers still add entries.
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;  // guarded by mutex_
};

// The names of the entries that begin with `what`, in order.
std::vector<std::string> namesOf(const std::vector<std::string>& entries, const std::string& what) {
  std::vector<std::string> names;
  for (const std::string& e : entries) {
    // The space is part of the match: "close" turns "close tcp" into "tcp" but would not match
    // "closed tcp".
    if (e.compare(0, what.size() + 1, what + " ") == 0) names.push_back(e.substr(what.size() + 1));
  }
  return names;
}

// Every worker's close comes before its own done.
bool closedBeforeDone(const std::vector<std::string>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].compare(0, 5, "done ") != 0) continue;
    // For "done tcp" at index i this looks for "close tcp" among the entries before i. Getting
    // begin() + i back means it was not found there.
    const std::string close = "close " + entries[i].substr(5);
    if (std::find(entries.begin(), entries.begin() + i, close) == entries.begin() + i) return false;
  }
  return true;
}

std::shared_ptr<ProbeRunnable> journaled(Journal& journal, const std::string& name,
                                         EnumThreadID id = E_THREAD_UNKNOWN) {
  auto worker = std::make_shared<ProbeRunnable>(id);
  // The name is copied into the hooks, as they outlive this call; the journal is held by reference
  // and must outlive the worker.
  worker->onClose = [&journal, name](ProbeRunnable&) { journal.add("close " + name); };
  worker->onDone = [&journal, name](ProbeRunnable&) { journal.add("done " + name); };
  return worker;
}

TEST(ThreadManager, StopAllSignalsEveryWorkerInCreationOrderThenJoinsThem) {
  Journal journal;
  ThreadManager threads;
  const std::vector<std::string> order{"command", "agent", "engine", "tcp"};
  for (const std::string& name : order) threads.createThread(journaled(journal, name), 0);
  threads.stopAll();
  const std::vector<std::string> entries = journal.entries();
  EXPECT_EQ(namesOf(entries, "close"), order);
  EXPECT_EQ(namesOf(entries, "done").size(), order.size());
  EXPECT_TRUE(closedBeforeDone(entries));
  EXPECT_EQ(threads.size(), 0u);
  threads.stopAll();  // a second time: nothing left to do
  // Four workers with one close and one done each make 8 entries; a second signal to any of them
  // would add more.
  EXPECT_EQ(journal.entries().size(), 8u);
}

// The first worker cannot end before a later one is signalled: joined one by one,
// the stop would wait for ever.
TEST(ThreadManager, StopAllEndsWhileAWorkerWaitsForALaterOne) {
  cSemaphore laterClosed(0);
  ThreadManager threads;
  auto first = std::make_shared<ProbeRunnable>();
  first->onLoop = [&laterClosed](ProbeRunnable&) { laterClosed.wait(); };
  auto later = std::make_shared<ProbeRunnable>();
  later->onClose = [&laterClosed](ProbeRunnable&) { laterClosed.post(); };
  threads.createThread(first, 0);
  threads.createThread(later, 0);
  while (first->loops == 0) this_thread::usleep(1000);
  // The first worker is known to be inside loop() by now. A stop that came earlier could skip the
  // loop, and the test would then show nothing about the wait.
  threads.stopAll();
  EXPECT_EQ(first->dones, 1);
  EXPECT_EQ(later->dones, 1);
}

TEST(ThreadManager, StopAllOnEmptyManagerDoesNothing) {
  ThreadManager threads;
  threads.stopAll();
  EXPECT_EQ(threads.size(), 0u);
}

TEST(ThreadManager, StopTakesFirstThreadWithThatIdOnly) {
  Journal journal;
  ThreadManager threads;
  threads.createThread(journaled(journal, "engine", E_THREAD_RUN_ENGINE), 5);
  threads.createThread(journaled(journal, "first", E_THREAD_COMMAND), 0);
  threads.createThread(journaled(journal, "second", E_THREAD_COMMAND), 0);

  // No listed thread has this id, so neither the list nor any worker may be touched.
  threads.stop(E_THREAD_DSP_CORE);
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_TRUE(journal.entries().empty());

  threads.stop(E_THREAD_COMMAND);
  // stop() joins before it returns, so the done entry is already there and needs no polling.
  EXPECT_EQ(namesOf(journal.entries(), "done"), (std::vector<std::string>{"first"}));
  EXPECT_EQ(threads.size(), 2u);

  threads.stopAll();  // the rest keep their order
  // "first" stands in front because stop() closed it earlier; the other two follow in the order
  // they were created.
  EXPECT_EQ(namesOf(journal.entries(), "close"),
            (std::vector<std::string>{"first", "engine", "second"}));
}

TEST(ThreadManager, WorkerThatStoppedItselfStaysListedUntilStopAll) {
  ThreadManager threads;
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [](ProbeRunnable& w) { w.stopThis(); };
  threads.createThread(worker, 0);
  while (worker->dones == 0) this_thread::usleep(1000);
  // The worker has run done(), but its entry stays in the list until a stop joins the thread and
  // removes it.
  EXPECT_EQ(threads.size(), 1u);
  threads.stopAll();
  EXPECT_EQ(threads.size(), 0u);
  EXPECT_EQ(worker->loops, 1);
  EXPECT_EQ(worker->dones, 1);
}

// Start-up relies on it: each worker has set up before the next one starts.
TEST(ThreadManager, WorkersSetUpInCreationOrder) {
  Journal journal;
  ThreadManager threads;
  for (const char* name : {"command", "agent", "engine"}) {
    auto worker = journaled(journal, name);
    const bool slow = std::string(name) == "command";
    // The 50 ms delay makes a missing wait visible: if createThread() returned before setup() had
    // ended, "created command" would come before "setup command".
    worker->onSetup = [&journal, name, slow](ProbeRunnable&) {
      if (slow) this_thread::usleep(50 * 1000);
      journal.add(std::string("setup ") + name);
    };
    threads.createThread(worker, 0);
    journal.add(std::string("created ") + name);
  }
  threads.stopAll();
  const std::vector<std::string> entries = journal.entries();
  // Three workers give six start-up entries. The rest are the close and done entries from
  // stopAll(), whose order can vary.
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 6),
            (std::vector<std::string>{"setup command", "created command", "setup agent",
                                      "created agent", "setup engine", "created engine"}));
}

}  // namespace
