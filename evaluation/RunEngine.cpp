/*
 * Carries out the work of one run-engine pass: device-state bits, the report refresh, the run of
 * the data tree on new data and the recording around it. handleIDataRun takes the tree once and
 * keeps it across pins, run, visualization and TCP check, so all of them work on the same root;
 * the recording's stamp and the playback follow after the release. checkIfReportHasToBeSent locks
 * the report first and then only tries the tree. Time points, intervals and the look-up cache
 * belong to the caller and carry over between passes.
 */
#include "evaluation/RunEngine.h"

#include <ctime>
#include <string>

#include "evaluation/EvaluationAccess.h"
#include "evaluation/EvaluationSide.h"
#include "environment/EnvLockGuard.h"
#include "environment/PersistentEnvironment.h"
#include "environment/Report.h"
#include "platform/device/DeviceGlobals.h"
#include "platform/device/Manager.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/HelpersIDataDigitalIO.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/ProcessGlobals.h"
#include "platform/idata/TeachPlusRecord.h"
#include "runtime/DataTree.h"
#include "runtime/DeviceState.h"
#include "runtime/RunEnds.h"
#include "runtime/TreeLock.h"
#include "utils/Debug.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

constexpr char kDisconnectedNotice[] = "<TAVO DIR=\"ReplyOk\" CMD=\"Device_Disconnected\"/>";
constexpr uint32_t kConnectionLostBits =
    DEVICE_STATE_CONNECTION_LOST | DEVICE_STATE_RECONNECT_PENDING;
constexpr std::chrono::milliseconds kReadyPinSettle{200};

// Cuts to whole milliseconds: 499.9 ms counts as 499, so an interval of 500 has not yet passed.
int64_t msSince(Env& env, RunEngineClock::time_point then) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(env.steadyNow() - then).count();
}

// `root` must not be null. The end is counted only after both the run and the post-run are
// through.
void runTree(IData* root, EvaluationSide& side) REQUIRES(g_RunMutex) {
  root->vRun(IData::kRunModeNormal);
  root->vPostRun(IData::kRunModeNormal);
  g_oRunEnds.vCount();
  HelpersIDataDigitalIO::vClearProcessPins();
  // The evaluation marks its output; the message agent passes it on.
  if (globals().u32OutputChanged.load() == 1) side.agentWake.vNotify();
}

// The change counter and the root together are the cache key, and a negative result is kept as
// well. A tree without a TCP output is therefore walked once per change, not once per check.
bool tcpOutputIn(TcpClientsCheck& seen, IData* root) REQUIRES(g_RunMutex) {
  if (seen.treeChanges == g_oDataTree.u64Changes() && seen.root == root) return seen.outputFound;
  seen.treeChanges = g_oDataTree.u64Changes();
  seen.root = root;
  seen.outputFound = false;
  HelpersIData::IDataTreeIterator nodes(root);
  for (IData* node = nodes.nextNode(); node != nullptr && !seen.outputFound;
       node = nodes.nextNode()) {
    seen.outputFound = dynamic_cast<IDataDevComTcpIp*>(node) != nullptr;
  }
  return seen.outputFound;
}

}  // namespace

MessagePtr createDeviceDisconnectedMsg(EnumThreadID target) {
  MessagePtr message =
      Message::make(E_DIR_SINGLE_ENDED, E_FORMAT_TAVO, E_CMD_DEVICE_DISCONNECTED, {target});
  // The length leaves out the terminating zero of the literal.
  message->setData(kDisconnectedNotice, sizeof kDisconnectedNotice - 1);
  return message;
}

void setDeviceStateOnConnectionLost() {
  setDeviceStateBits(kConnectionLostBits);
  debugPrintf("State: The device connection was lost!");
}

void setDeviceStateOnConnectionEstablished() {
  // The pending bit is the condition and both bits are the ones to clear; the log line follows
  // only when the call returns true.
  if (clearDeviceStateBitsIf(DEVICE_STATE_RECONNECT_PENDING, kConnectionLostBits)) {
    debugPrintf("State: Device reconnected.");
  }
}

void updateArticleSerialNumber(Device::Manager& manager, bool& stillToRead) {
  if (!stillToRead) return;
  std::string article;
  std::string serial;
  // A failed read leaves `stillToRead` true, so the next pass asks again.
  if (!manager.getArticleSerialNumber(article, serial)) return;
  stillToRead = false;
  // Held over both values and the file update, so another holder of this lock does not meet one
  // number without the other.
  EnvLockGuard lock(g_oEnvEntry);
  g_oEnvEntry.setValue("ArticleNumber", article);
  g_oEnvEntry.setValue("SerialNumber", serial);
  cPersistentEnvironment::Instance().syncEnvironment();
}

void updateDeviceFeatures(IData* root) {
  if (IDataDevInput* input = HelpersIData::poGetModInputDevice(root)) input->nUpdateDevice(true);
}

bool checkIfReportHasToBeSent(RunEngineClock::time_point& last, int32_t& interval,
                              Device::Manager& manager, Env& env) {
  // Compares with the interval taken over at the last check, so a changed report interval counts
  // only once the old one has run out.
  if (msSince(env, last) < interval) return false;
  ReportLock lock;
  interval = g_oReport.m_s32Interval;
  bool refreshed = false;
  if (g_oReport.m_bEnabled) {
    // The report is never held while the tree is waited for (a client's
    // disconnection stops the report): a busy tree, a load, puts the refresh
    // off to the next pass.
    if (!g_RunMutex.waitFor(0)) return false;
    // waitFor(0) has already taken the mutex; the guard only takes over its release, at the end of
    // this block.
    TreeLock tree(TreeLock::Adopt{});
    // Marks the figures new, so the message agent sends them.
    g_oReport.readMemData(g_oDataTree.root());
    if (g_oReport.m_bProcessTime) g_oReport.readTimeData(g_oDataTree.root());
    if (g_oReport.m_bIoState) g_oReport.readIoDataDevice(manager);
    refreshed = true;
  }
  // Also runs while the report stream is disabled, but not on a pass that found the tree busy.
  g_oReport.checkStatusMemory();
  // Set only here, so a pass that gave up on a busy tree is due again at once, not after another
  // interval.
  last = env.steadyNow();
  return refreshed;
}

void checkConnectedTcpClients(TcpClientsCheck& check, int32_t interval, bool, Env& env) {
  if (msSince(env, check.last) < interval) return;
  if (tcpOutputIn(check, g_oDataTree.root())) {
    if (std::shared_ptr<ITcp> proxy = IDataDevComTcpIp::getProxy()) proxy->checkConnections();
  }
  // Moves on even when no output or proxy was found, which keeps the look-up to the same interval.
  check.last = env.steadyNow();
}

bool handleIDataRun(bool newData, bool idle, bool connectionChanged,
                    bool outputReady, BoundedChannel& teachPlusChannel,
                    WebVisualization::VisualizationDSPImpl& dsp,
                    TcpClientsCheck& tcpCheck, int32_t tcpCheckIntervalMs,
                    const std::atomic<bool>& stopping, EvaluationSide& side) {
  Device::SharedState& device = Device::globals();
  // Read once, so that the pause and the pin level set below rest on the same value even if the
  // setting changes meanwhile.
  const uint8_t readyPin = connectionChanged ? device.u8ReadyPinAfterConnect.load() : 0;
  // The pins' settling pause is waited out before the tree is taken, not with it held.
  if (readyPin != 0) side.env.sleepFor(kReadyPinSettle);
  if (!bPendOnIDataSemaphoreUnless(stopping)) return false;
  TreeLock tree(TreeLock::Adopt{});
  IData* const root = g_oDataTree.root();
  // A load without a run-engine stop (set, clear, default tree) may have come
  // between the gate and the tree lock: this step's data is the old project's.
  // The flag stays for the next cycle, which drops the devices' data.
  const bool dropped = newData && side.bIsProjectLoadAction.load();
  // Only the run is skipped: pins, visualization and TCP check still take place, and a requested
  // capture stays requested until the next new data.
  if (dropped) newData = false;
  cTeachPlusRecord& record = *getTPRecord();
  if (connectionChanged) {
    updateDeviceFeatures(root);
    HelpersIDataDigitalIO::vSetOutputReadyPins(readyPin != 0);
  }
  if (outputReady) {
    HelpersIDataDigitalIO::vSetOutputReadyPins(device.u8ReadyPinOnOutput.load() != 0);
  }
  if (newData) {
    // A requested capture goes through running to done within one call. The next new data then
    // falls into the default branch and is not run until the capture state is changed outside this
    // function.
    switch (record.captureState.load()) {
      case cTeachPlusRecord::kCaptureIdle:
        if (root != nullptr) runTree(root, side);
        if (record.active.load() == 1) side.myCATP_Record.SaveToArm(teachPlusChannel);
        break;
      case cTeachPlusRecord::kCaptureRequested:
        record.captureState.store(cTeachPlusRecord::kCaptureRunning);
        if (root != nullptr) runTree(root, side);
        record.captureState.store(cTeachPlusRecord::kCaptureDone);
        // Done and pending together are what the stamp below waits for, so it is normally set in
        // this same call.
        record.transferState.store(cTeachPlusRecord::kTransferPending);
        if (record.active.load() == 1) side.myCATP_Record.SaveToArm(teachPlusChannel);
        break;
      default:
        break;  // a recorded sample is on its way: no run meanwhile
    }
  }
  if (root != nullptr) dsp.tick(root);
  checkConnectedTcpClients(tcpCheck, tcpCheckIntervalMs, !idle, side.env);
  // Released early so that the stamp and the playback do not keep others from the tree.
  tree.vRelease();

  if (record.captureState.load() == cTeachPlusRecord::kCaptureDone &&
      record.transferState.load() == cTeachPlusRecord::kTransferPending) {
    // Leaving the pending state makes this happen once per recording; later passes no longer
    // match.
    record.transferState.store(cTeachPlusRecord::kTransferStamped);
    // clock() counts processor time rather than time of day, and the cast keeps its low 32 bits.
    record.ticks.store(static_cast<uint32_t>(clock()));
  }
  if (side.myCATP_Play.m_bArmed.load()) side.myCATP_Play.armAndRunFastRunEngine();
  return dropped;
}

void refreshIdentifiersOnDeviceRegistryReload() {
  // Takes the tree itself, because the call comes from outside the run engine's cycle.
  TreeLock tree;
  if (IDataDevInput* input = HelpersIData::poGetModInputDevice(g_oDataTree.root())) {
    input->refreshIDataDeviceIdentifiers();
  }
}
