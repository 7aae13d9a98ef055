#pragma once
// Fixture of the tests that run the real evaluation-side threads over real
// channels, with the sensor stand-in driven by a script file of the test's own.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "MessageQueue/BoundedChannel.h"
#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "platform/device/Manager.h"
#include "platform/device/ScriptedSensor.h"
#include "platform/idata/IDataModApplication.h"
#include "project/GuardedProjectOwner.h"
#include "runtime/DataTree.h"
#include "runtime/DeviceState.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadManager.h"
#include "tests/evaluation/EvaluationSupport.h"
#include "utils/ManualEnv.h"
#include "visualization/VisualizationDSPImpl.h"

namespace evaluation_test {

// The tree's run count, read under the tree lock.
inline uint64_t runWord() {
  ePendOnIDataSemaphore();
  auto* application = dynamic_cast<IDataModApplication*>(g_oDataTree.root());
  const uint64_t runs = application != nullptr ? application->u64GetRunWord() : 0;
  vReleaseIDataSemaphore();
  return runs;
}

class EvaluationThreads : public testing::Test {
 protected:
  // `name` keeps the script files of parallel test binaries apart.
  void setUpThreads(const std::string& name, const std::string& firstScript) {
    buildEnvironment();
    closeTree();
    while (g_tskMessageReady.waitFor(0)) {
    }
    side = std::make_unique<EvaluationSide>(manualSide ? static_cast<Env&>(sideClock) : Env::real(),
                                            &projectOwner, &noticeSlots);
    resetDeviceStates();
    script = testing::TempDir() + name + "_" + std::to_string(::getpid());
    ::setenv(Device::ScriptedSensor::kScriptVariable, script.c_str(), 1);
    writeScript(firstScript);
    g_exchange = std::make_shared<Exchange>();
    command = createBoostChannel(g_exchange, E_THREAD_COMMAND);
    evaluation = createBoostChannel(g_exchange, E_THREAD_DSP_CORE);
    tcp = createBoostChannel(g_exchange, E_THREAD_TCP);
    readOnly = createBoostChannel(g_exchange, E_THREAD_TCP_MULTI);
    teachPlus = std::make_unique<BoundedChannel>(evaluation, BOUNDED_CHANNEL_DEFAULT_SIZE);
    dsp = std::make_unique<WebVisualization::VisualizationDSPImpl>(evaluation, *visualizationClock);
    if (manualSensor) {
      manager = std::make_unique<Device::Manager>(sensorClock);
      if (sensorTicker) startTicker();
    } else {
      manager = std::make_unique<Device::Manager>(Env::real());
    }
  }
  void TearDown() override {
    // A sensor the test moved by hand may be asleep: the stop must not wait for it.
    if (manualSensor && !ticker.joinable()) startTicker();
    threads.stopAll();
    if (ticker.joinable()) {
      tickerStop.store(true);
      ticker.join();
    }
    manager.reset();
    ::unsetenv(Device::ScriptedSensor::kScriptVariable);
    std::remove(script.c_str());
    g_exchange.reset();
    side.reset();
    resetDeviceStates();
  }

  void startTicker() {
    ticker = std::thread([this] {
      while (!tickerStop.load()) sensorClock.advanceToNextSleeper(std::chrono::milliseconds(2));
    });
  }

  void writeScript(const std::string& text) { std::ofstream(script, std::ios::trunc) << text; }

  // Set before setUpThreads: the sensor's steps are paced by sensorClock, which
  // moves on whenever the sensor waits, so its periods take no real time.
  bool manualSensor = false;
  // With manualSensor, false: no thread of the fixture moves sensorClock, the test does.
  bool sensorTicker = true;
  ManualEnv sensorClock;
  // Set before setUpThreads: the evaluation side's own waits read sideClock,
  // which only the test moves.
  bool manualSide = false;
  ManualEnv sideClock;
  std::thread ticker;
  std::atomic<bool> tickerStop{false};

  std::string script;
  std::shared_ptr<Channel> command, evaluation, tcp, readOnly;
  std::unique_ptr<BoundedChannel> teachPlus;
  // The program's, for both halves when a test has both: the lists' pauses pass in real time.
  const std::shared_ptr<const MsClock> visualizationClock = std::make_shared<SteadyMsClock>();
  std::unique_ptr<WebVisualization::VisualizationDSPImpl> dsp;
  std::unique_ptr<Device::Manager> manager;
  GuardedProjectOwner projectOwner;  // the command side's, when a test starts it
  NoticeSlots noticeSlots;           // the command servers'
  std::unique_ptr<EvaluationSide> side;
  ThreadManager threads;
};

}  // namespace evaluation_test
