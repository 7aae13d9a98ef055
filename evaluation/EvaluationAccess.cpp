/*
 * Hands out the data tree under one lock, g_RunMutex, and runs the tree on demand.
 * pendOnValidState alternates between checking the tree under that lock and sleeping on the run
 * counter without it. vPerformRunIfNeeded counts its run there and sets the flag that gives the
 * next such wait a time-out. PlayHold guards the playback results with a separate semaphore for
 * the length of one request.
 */
#include "evaluation/EvaluationAccess.h"

#include <chrono>

#include "evaluation/EvaluationSide.h"
#include "environment/EnvLockGuard.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/ProcessGlobals.h"
#include "runtime/DataTree.h"
#include "runtime/GlobalSemaphores.h"
#include "runtime/RunEnds.h"
#include "utils/Debug.h"
#include "visualization/VisualizationDSPImpl.h"

namespace {

constexpr int kLongWaitMs = 5000;
constexpr int kPreferredWaitMs = 700;
constexpr int kStopCheckMs = 20;

// A busy input device makes the tree invalid, a missing one does not. A null root fails the cast
// and is invalid as well.
bool bIsValid(IData* root) {
  const auto* application = dynamic_cast<const IDataModApplication*>(root);
  if (application == nullptr) return false;
  const IDataDevInput* input = HelpersIData::poGetModInputDevice(root);
  if (input != nullptr && input->u32GetBusy() != 0) return false;
  return application->bCheckNodesProcessedLevelDeep() && application->u64GetRunWord() != 0;
}

// A different counter counts as new, not only a larger one: after a trigger at 7, both 8 and a
// counter back at 0 pass.
bool bIsNew(IData* root, const ValidStateRequest& request) {
  return !request.preferNewData ||
         HelpersIData::u64GetRealRunCounter(root) != request.triggerRunCounter;
}

}  // namespace

eTCP_RESULT ePendOnIDataSemaphore() {
  g_RunMutex.wait();
  return E_TCP_OK;
}

eTCP_RESULT ePendOnIDataAndCamSemaphore() { return ePendOnIDataSemaphore(); }

void vReleaseIDataSemaphore() { g_RunMutex.post(); }

void vReleaseIDataAndCamSemaphore() { vReleaseIDataSemaphore(); }

// The flag is read before each wait of at most 20 ms, so a stop is noticed about that soon even
// while another thread keeps the tree.
bool bPendOnIDataSemaphoreUnless(const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    if (g_RunMutex.waitFor(kStopCheckMs)) return true;
  }
  return false;
}

void pendOnValidState(ValidStateRequest& request, Env& env) {
  const auto start = env.steadyNow();
  int timeoutMs = 0;
  // The long wait is used up by the first caller to get here and takes precedence over the flags
  // of the request.
  if (IDataDevInput::getDoLongWaitOnce()) {
    IDataDevInput::setDoLongWaitOnce(false);
    timeoutMs = kLongWaitMs;
  } else if (request.preferNewData || request.preferValidData) {
    timeoutMs = kPreferredWaitMs;
  }
  // The deadline is fixed once for all tries: if runs end at 300 and 600 ms without a valid tree,
  // 100 of the 700 ms remain for the last wait.
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  int tries = 0;
  for (;;) {
    ++tries;
    g_RunMutex.wait();
    IData* root = g_oDataTree.root();
    // Without a time-out there is nothing to wait for: the tree as it is.
    if (timeoutMs == 0 || (bIsValid(root) && bIsNew(root, request))) break;
    // Only a run makes the tree valid or new; the count is read under the tree,
    // so the next run passes it.
    const uint64_t runs = g_oRunEnds.u64Count();
    // The tree is given back before sleeping because the awaited run needs it. A run that ends
    // between here and the wait is not missed, since the count is then already past the one read.
    g_RunMutex.post();
    if (!g_oRunEnds.bWaitPast(runs, deadline, env)) {
      g_RunMutex.wait();  // timed out: the tree as it is
      break;
    }
  }
  if (timeoutMs != 0) {
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  env.steadyNow() - start)
                                  .count();
    debugPrintf("[pendOnValidState] Waited (%d) ms for a valid IData state, tried (%d) times, "
                "timeout (%d) ms.",
                static_cast<int>(elapsedMs), tries, timeoutMs);
  }
  // Cleared after a time-out too, so one request makes only one wait use the preferred time-out.
  request.preferNewData = false;
  request.preferValidData = false;
}

void vPerformRunIfNeeded(IData* root, WebVisualization::VisualizationDSPImpl& dsp, bool needed,
                         EvaluationSide& side) {
  if (!needed || root == nullptr) return;
  ProcessGlobals& block = globals();
  // The run must not be suppressed, whatever the evaluation left in the flags.
  const uint8_t saved[2] = {block.au8RunFlags[0].exchange(0), block.au8RunFlags[1].exchange(0)};
  root->vRun(IData::kRunModeNormal);
  root->vPostRun(IData::kRunModeNormal);
  // Counted once both run phases are done. Waiters woken by it still need the tree, which the
  // caller holds, so they look at it only after the steps below.
  g_oRunEnds.vCount();
  if (isTeachPlusModeActive()) side.myCATP_Play.evaluate(*root);
  side.validState.preferValidData = true;
  dsp.tick(root);
  // Put back only after the tick, so the playback evaluation and the visualization also work with
  // the flags cleared.
  block.au8RunFlags[0].store(saved[0]);
  block.au8RunFlags[1].store(saved[1]);
  block.u32OutputChanged.store(1);
  side.agentWake.vNotify();
}

bool isTeachPlusModeActive() {
  EnvLockGuard lock(g_oEnvEntry);
  return g_oEnvEntry.getValueByName("TeachPlusPlay") == "1";
}

PlayHold::PlayHold(CommandAgentTeachPlusPlay& play)
    : m_oPlay(play), m_bTaken(isTeachPlusModeActive()) {
  if (m_bTaken) m_oPlay.m_oPlaySemaphore.wait();
}

PlayHold::~PlayHold() {
  if (m_bTaken) m_oPlay.m_oPlaySemaphore.post();
}

// The reference is good only while the hold lives: in playback the semaphore protects the map,
// otherwise the map is a member and goes away with the hold.
std::map<uint32_t, uint32_t>& PlayHold::results() {
  if (!m_bTaken) return m_oNone;
  m_oPlay.m_oPlaySemaphore.assertLocked();
  return m_oPlay.m_oResults;
}

// X, Y and SIZE of the request would place the patch; nothing is taught yet.
eTCP_RESULT eTeachWhiteBalance(MessagePtr& message, IData*, const int&, const TavoHeader&,
                               eTCP_RESULT& result, bool) {
  message->clearData();
  ePendOnIDataAndCamSemaphore();
  return result;
}
