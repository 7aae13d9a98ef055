#include "runtime/ThreadManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ProbeRunnable.h"

namespace {

// What happened, in order, across the stopping thread and the workers.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;  // guarded by mutex_
};

// The workers in the order they were stopped. A worker's close (on the stopping
// thread) and its done (on its own) may come in either order, but both must come
// before the next worker's: the entries go in pairs of one name.
std::vector<std::string> stopOrder(const std::vector<std::string>& entries) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
    const auto name = [](const std::string& e) { return e.substr(e.find(' ') + 1); };
    const bool pair = name(entries[i]) == name(entries[i + 1]) && entries[i] != entries[i + 1];
    names.push_back(pair ? name(entries[i]) : "interleaved: " + entries[i] + " / " + entries[i + 1]);
  }
  if (entries.size() % 2) names.push_back("unpaired: " + entries.back());
  return names;
}

std::shared_ptr<ProbeRunnable> journaled(Journal& journal, const std::string& name,
                                         EnumThreadID id = E_THREAD_UNKNOWN) {
  auto worker = std::make_shared<ProbeRunnable>(id);
  worker->onClose = [&journal, name](ProbeRunnable&) { journal.add("close " + name); };
  worker->onDone = [&journal, name](ProbeRunnable&) { journal.add("done " + name); };
  return worker;
}

TEST(ThreadManager, StopAllJoinsEachInCreationOrderBeforeTheNext) {
  Journal journal;
  ThreadManager threads;
  for (const char* name : {"command", "agent", "engine", "tcp"})
    threads.createThread(journaled(journal, name), 0);
  threads.stopAll();
  EXPECT_EQ(stopOrder(journal.entries()),
            (std::vector<std::string>{"command", "agent", "engine", "tcp"}));
  EXPECT_EQ(threads.size(), 0u);
  threads.stopAll();  // a second time: nothing left to do
  EXPECT_EQ(journal.entries().size(), 8u);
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

  threads.stop(E_THREAD_DSP_CORE);
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_TRUE(journal.entries().empty());

  threads.stop(E_THREAD_COMMAND);
  EXPECT_EQ(stopOrder(journal.entries()), (std::vector<std::string>{"first"}));
  EXPECT_EQ(threads.size(), 2u);

  threads.stopAll();  // the rest keep their order
  EXPECT_EQ(stopOrder(journal.entries()),
            (std::vector<std::string>{"first", "engine", "second"}));
}

TEST(ThreadManager, WorkerThatStoppedItselfStaysListedUntilStopAll) {
  ThreadManager threads;
  auto worker = std::make_shared<ProbeRunnable>();
  worker->onLoop = [](ProbeRunnable& w) { w.stopThis(); };
  threads.createThread(worker, 0);
  while (worker->dones == 0) this_thread::usleep(1000);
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
    worker->onSetup = [&journal, name, slow](ProbeRunnable&) {
      if (slow) this_thread::usleep(50 * 1000);
      journal.add(std::string("setup ") + name);
    };
    threads.createThread(worker, 0);
    journal.add(std::string("created ") + name);
  }
  threads.stopAll();
  const std::vector<std::string> entries = journal.entries();
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 6),
            (std::vector<std::string>{"setup command", "created command", "setup agent",
                                      "created agent", "setup engine", "created engine"}));
}

}  // namespace
