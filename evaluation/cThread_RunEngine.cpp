#include "evaluation/cThread_RunEngine.h"

#include "MessageQueue/Channels/Channel.h"
#include "MessageQueue/Channels/ChannelFactory.h"
#include "MessageQueue/Exchange.h"
#include "TCP/NoticeSlots.h"
#include "evaluation/EvaluationSide.h"
#include "platform/device/Manager.h"
#include "platform/device/SensorSteps.h"
#include "platform/idata/IData.h"
#include "runtime/DataTree.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/ThreadManager.h"
#include "runtime/TreeLock.h"
#include "utils/Debug.h"

namespace {

constexpr int kTreeRemovalWaitMs = 1000;

// The tree before `deadline` of `env`'s clock; on the real clock a single wait.
bool bTakeTreeBefore(Env& env, Env::SteadyTime deadline) TRY_ACQUIRE(true, g_RunMutex) {
  for (;;) {
    const std::chrono::milliseconds timeout = env.pollTimeout(deadline);
    if (g_RunMutex.waitFor(timeout.count())) return true;
    if (timeout.count() == 0) return false;
  }
}

}  // namespace

cThread_RunEngine::cThread_RunEngine(BoundedChannel& teachPlusChannel,
                                     WebVisualization::VisualizationDSPImpl& dsp,
                                     EnumThreadID id, Device::Manager& deviceManager,
                                     bool withoutDevices, EvaluationSide& side)
    : IRunnable(id),
      m_teachPlusChannel(teachPlusChannel),
      m_channel(createBoostChannel(g_exchange, E_THREAD_RUN_ENGINE)),
      m_dsp(dsp),
      m_threadId(id),
      m_deviceManager(deviceManager),
      m_withoutDevices(withoutDevices),
      m_side(side) {}

cThread_RunEngine::~cThread_RunEngine() = default;

void cThread_RunEngine::setup() {
  debugPrintf("[%s]: Thread started", Message::pcGetThreadName(m_threadId));
  // The message agent has set up the evaluation side.
  g_tskMessageReady.wait();
  g_tskMainReady.post();
  // From now on the data tree is open to every thread.
  g_RunMutex.vOpen();
  m_registryReload = m_deviceManager.registryReloaded().connect(
      &refreshIdentifiersOnDeviceRegistryReload);
}

void cThread_RunEngine::loop() {
  bool newData = false;
  bool idle = false;
  bool connectionChanged = false;
  bool outputReady = false;
  bool reportRefreshed = false;
  if (m_withoutDevices) {
    // The pace of a pass; a stop closes the channel and ends it at once. Nothing
    // is addressed to this channel: whatever comes is dropped.
    m_channel->receiveMessageFor(std::chrono::microseconds(kPassWithoutDevicesUs));
    reportRefreshed =
        checkIfReportHasToBeSent(m_lastReportCheck, m_reportIntervalMs, m_deviceManager, m_side.env);
    updateArticleSerialNumber(m_deviceManager, m_articleSerialToRead);
  } else {
    const int code = m_deviceManager.stepDevices();
    reportRefreshed =
        checkIfReportHasToBeSent(m_lastReportCheck, m_reportIntervalMs, m_deviceManager, m_side.env);
    updateArticleSerialNumber(m_deviceManager, m_articleSerialToRead);
    using Steps = Device::SensorSteps;
    if (code == Steps::kConnected || code == Steps::kConnectedQuiet) {
      setDeviceStateOnConnectionEstablished();
    }
    if (code == Steps::kLost || code == Steps::kLostQuiet) {
      if (code == Steps::kLost) notifyDeviceDisconnected();
      setDeviceStateOnConnectionLost();
    }
    newData = code == Steps::kNewData;
    idle = code == Steps::kIdle;
    connectionChanged = code == Steps::kConnected || code == Steps::kLost;
    outputReady = code == Steps::kOutputReady;
  }
  // The message agent sends the fresh figures.
  if (reportRefreshed) m_side.agentWake.vNotify();
  RunEngineGate& gate = m_side.stopRunEngineAtProjectLoad;
  if (!gate.enterCycle()) return;  // shut down
  if (m_side.bIsProjectLoadAction.load()) {
    // The step's data belongs to the project before the load.
    m_deviceManager.resetDevicesData();
    m_side.bIsProjectLoadAction.store(false);
    newData = false;
  }
  // A trigger's frame that goes with the old project waits for the next frame.
  if (handleIDataRun(newData, idle, connectionChanged, outputReady, m_teachPlusChannel, m_dsp,
                     m_tcpCheck, m_tcpCheckIntervalMs, m_stopping, m_side)) {
    m_deviceManager.resetDevicesData();
  }
  gate.leaveCycle();
}

void cThread_RunEngine::done() {
  m_registryReload.disconnect();
  debugPrintf("[%s]: Thread finished", Message::pcGetThreadName(m_threadId));
  // A holder that never lets go must not keep the process from ending.
  if (!bTakeTreeBefore(m_side.env, m_side.env.steadyNow() + std::chrono::milliseconds(kTreeRemovalWaitMs))) {
    debugPrintf("Warning: data tree still in use, left in place");
    return;
  }
  TreeLock tree(TreeLock::Adopt{});
  std::unique_ptr<IData> root = g_oDataTree.exchange(nullptr);
  // A tree that fails its check is left alone rather than deleted.
  if (root != nullptr && !IData::bValidate(root.get())) root.release();
}

void cThread_RunEngine::onCloseEvent() {
  m_stopping.store(true);
  m_channel->close();
  m_side.stopRunEngineAtProjectLoad.shutdown();
}

void cThread_RunEngine::notifyDeviceDisconnected() {
  for (EnumThreadID server : {E_THREAD_TCP, E_THREAD_TCP_MULTI}) {
    MessagePtr notice = createDeviceDisconnectedMsg(server);
    // Through the server's notice slot: never waited for, never lost to a full inbox.
    if (m_side.notices != nullptr) m_side.notices->bPost(notice);
  }
}

void startRunEngineThread(ThreadManager& threads, BoundedChannel& teachPlusChannel,
                          WebVisualization::VisualizationDSPImpl& dsp,
                          Device::Manager& deviceManager, bool withoutDevices,
                          EvaluationSide& side) {
  threads.createThread(std::make_shared<cThread_RunEngine>(teachPlusChannel, dsp,
                                                           E_THREAD_RUN_ENGINE, deviceManager,
                                                           withoutDevices, side),
                       5);
}
