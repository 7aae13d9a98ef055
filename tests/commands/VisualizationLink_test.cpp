// Both halves of the visualization inside the real threads: the command thread,
// the message agent and the run engine over real channels, the sensor stand-in
// driven by its script. The test plays the browser on the browser half.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "commands/cThread_CommandHandler.h"
#include "evaluation/cThread_MessageAgent.h"
#include "evaluation/cThread_RunEngine.h"
#include "platform/device/Manager.h"
#include "platform/device/ScriptedSensor.h"
#include "platform/idata/IDataModApplication.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadManager.h"
#include "tests/evaluation/EvaluationThreads.h"
#include "utils/Env.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization/VisualizationDSPImpl.h"
#include "visualization_generated.h"

namespace {

using evaluation_test::runWord;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fbs = WebVisualization::Fbs;

const char kRunCounter[] = "Module Application.Run Counter";

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class VisualizationLinkTest : public evaluation_test::EvaluationThreads {
 protected:
  void SetUp() override {
    manualSensor = true;
    setUpThreads("visualization_link", "period 5\nthen new-data\n");
    browser = std::make_unique<WebVisualization::VisualizationARMImpl>(command, Env::real().files(),
                                                                       visualizationClock);
    startMessageAgentThread(threads, evaluation, *teachPlus, *dsp, *side);
    startRunEngineThread(threads, *teachPlus, *dsp, *manager, false, *side);
    startCommandThread(threads, command, *browser, {}, projectOwner, Env::real().files(), Env::real());
  }
  // The browser polls until `done`, or for a few seconds.
  template <typename Predicate>
  bool pollUntil(Predicate done, std::chrono::milliseconds limit = 3000ms) {
    return eventually([&] {
      browser->page().setEnabled(true);
      browser->tick();
      std::this_thread::sleep_for(2ms);
      return done();
    }, limit);
  }

  const fbs::TreeData* package() {
    stored = browser->page().treeDataChannel().read();
    flatbuffers::Verifier verifier(stored.data(), stored.size());
    if (stored.empty() || !verifier.VerifyBuffer<fbs::TreeData>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<fbs::TreeData>(stored.data());
  }

  std::unique_ptr<WebVisualization::VisualizationARMImpl> browser;
  std::vector<uint8_t> stored;
};

TEST_F(VisualizationLinkTest, TicksBringPackagesIntoThePageAndNoneWhileNothingChanged) {
  // The start-up project's end asks for the fresh page's data: an empty set, which
  // the evaluation half leaves unanswered.
  ASSERT_TRUE(eventually([&] { return browser->requestPending(); }));
  ASSERT_TRUE(eventually([] { return runWord() >= 3; }));
  EXPECT_TRUE(browser->page().treeDataChannel().read().empty());

  // The browser's layout subscribes a node: a forced request, answered at once.
  const std::string layout = std::string("<Layout><w><nodePath>") + kRunCounter + "</nodePath></w></Layout>";
  browser->page().setEnabled(true);
  browser->setLayoutCmdHandler(layout);
  ASSERT_TRUE(eventually([&] { return package() != nullptr; }));
  const uint64_t first = browser->page().currentPackageID();
  EXPECT_EQ(package()->package_id(), first);

  // While the evaluation runs, the ticks bring newer packages.
  ASSERT_TRUE(pollUntil([&] { return browser->page().currentPackageID() != first; }));
  const fbs::TreeData* data = package();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->package_id(), browser->page().currentPackageID());
  ASSERT_TRUE(data->entries() != nullptr);
  ASSERT_EQ(data->entries()->size(), 1u);
  EXPECT_EQ(data->entries()->Get(0)->path()->str(), kRunCounter);
  EXPECT_FALSE(data->entries()->Get(0)->not_available());

  // The sensor goes idle: once the last run's package is in, the browser's
  // package id stays current however long it polls. Idle: twenty passes
  // without a run.
  writeScript("period 5\n");
  ASSERT_TRUE(eventually([&] {
    const uint64_t runs = runWord();
    const uint64_t passes = dsp->u64Ticks() + 20;
    return eventually([&] { return dsp->u64Ticks() > passes; }) && runWord() == runs;
  }));
  // The package of the last run, if one was due, is in once the browser's
  // request waits in the evaluation half and a whole pass has left it there.
  ASSERT_TRUE(eventually([&] {
    if (!pollUntil([&] { return browser->requestPending() && dsp->dataWasRequested(); })) return false;
    const uint64_t seen = dsp->u64Ticks();
    return eventually([&] { return dsp->u64Ticks() > seen + 1; }) && dsp->dataWasRequested();
  }));
  const uint64_t received = browser->page().currentPackageID();
  const std::vector<uint8_t> bytes = browser->page().treeDataChannel().read();
  const uint64_t ticks = dsp->u64Ticks();
  // The evaluation half does look, pass after pass.
  ASSERT_TRUE(pollUntil([&] { return dsp->u64Ticks() > ticks + 200; }));
  EXPECT_EQ(browser->page().currentPackageID(), received);
  EXPECT_EQ(browser->page().treeDataChannel().read(), bytes);
  EXPECT_TRUE(browser->requestPending());  // one request, waiting for a run
  EXPECT_EQ(dsp->u64Dropped(), 0u);
}

}  // namespace
