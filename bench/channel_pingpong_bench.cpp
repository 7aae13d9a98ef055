// Round trip of one message between two threads: through the thread channels
// (route, exchange lookup, inbox) and through a bare bounded queue of the same kind.
// The round trip is mostly thread wake-ups, so the same pair also runs on one thread
// (send to the own inbox, take it back), which shows what the channel layers cost.
// The last lines give the ratios channel/bare.

#include <benchmark/benchmark.h>

#include <boost/thread/concurrent_queues/sync_bounded_queue.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "utils/Debug.h"

namespace {

using BareQueue = boost::concurrent::sync_bounded_queue<MessagePtr>;
using boost::concurrent::queue_op_status;

void BM_ChannelPingPong(benchmark::State& state) {
  auto exchange = std::make_shared<Exchange>();
  auto ping = createBoostChannel(exchange, E_THREAD_TCP);
  auto pong = createBoostChannel(exchange, E_THREAD_COMMAND);
  std::thread echo([&pong] {
    while (MessagePtr m = pong->receiveMessageBlocking()) pong->sendMessage(m);
  });

  MessagePtr m(new Message());
  m->sendNextToAndGetReply(E_THREAD_COMMAND);
  for (auto _ : state) {
    m->m_stThreadMsg.destIndex = 0;  // the same request again: [2, 8, 2]
    ping->sendMessage(m);
    m = ping->receiveMessageBlocking();
  }
  pong->close();
  echo.join();
  state.SetItemsProcessed(state.iterations());
}

void BM_BareQueuePingPong(benchmark::State& state) {
  BareQueue toEcho(20), back(20);
  std::thread echo([&] {
    MessagePtr m;
    while (toEcho.wait_pull_front(m) == queue_op_status::success) back.wait_push_back(boost::move(m));
  });

  MessagePtr m(new Message());
  for (auto _ : state) {
    toEcho.wait_push_back(boost::move(m));
    back.wait_pull_front(m);
  }
  toEcho.close();
  echo.join();
  state.SetItemsProcessed(state.iterations());
}

void BM_ChannelSendReceive(benchmark::State& state) {
  auto exchange = std::make_shared<Exchange>();
  auto own = createBoostChannel(exchange, E_THREAD_TCP);
  MessagePtr m(new Message());
  m->appendDestination(E_THREAD_TCP);
  for (auto _ : state) {
    m->m_stThreadMsg.destIndex = 0;
    own->sendMessage(m);
    m = own->receiveMessageNonBlocking();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareQueueSendReceive(benchmark::State& state) {
  BareQueue queue(20);
  MessagePtr m(new Message());
  for (auto _ : state) {
    queue.wait_push_back(boost::move(m));
    queue.try_pull_front(m);
  }
  state.SetItemsProcessed(state.iterations());
}

#define PINGPONG_ARGS                                                                     \
  UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly(true)

BENCHMARK(BM_ChannelPingPong)->PINGPONG_ARGS;
BENCHMARK(BM_BareQueuePingPong)->PINGPONG_ARGS;
BENCHMARK(BM_ChannelSendReceive)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareQueueSendReceive)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the round-trip time of each benchmark (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (single || run.aggregate_name == "median")
        m_roundTrip[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    printRatio("two threads", "BM_ChannelPingPong", "BM_BareQueuePingPong");
    printRatio("one thread", "BM_ChannelSendReceive", "BM_BareQueueSendReceive");
  }

 private:
  void printRatio(const char* what, const std::string& channel, const std::string& bare) {
    const auto c = m_roundTrip.find(channel), b = m_roundTrip.find(bare);
    if (c == m_roundTrip.end() || b == m_roundTrip.end() || b->second <= 0) return;
    std::printf("channel/bare ratio, %s: %.2f\n", what, c->second / b->second);
  }

  std::map<std::string, double> m_roundTrip;  // median real time per benchmark
};

}  // namespace

int main(int argc, char** argv) {
  g_DebugMsgOn = 0;  // each run ends with the echo thread's "Queue closed" line
  // Repetitions of the two variants alternate, so a change of machine load during the
  // run does not favour one of them (a later command-line flag still wins).
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
