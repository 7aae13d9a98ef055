#pragma once
// How the evaluation side reaches the data tree: the tree lock for any thread, the
// wait for a valid tree before a read, and the immediate run after a change.

#include <atomic>
#include <cstdint>
#include <map>

#include "MessageQueue/Message.h"
#include "MessageQueue/TcpResult.h"
#include "environment/ReportLock.h"
#include "runtime/GlobalSemaphores.h"

class CommandAgentTeachPlusPlay;
class Env;
class IData;
class TavoHeader;
struct EvaluationSide;
struct ValidStateRequest;
namespace WebVisualization {
class VisualizationDSPImpl;
}

extern "C" {
// The data-tree lock (g_RunMutex), for any thread and for outside libraries;
// there is no separate camera lock. The results carry nothing. Release only
// what you hold. Code of the program takes TreeLock instead.
eTCP_RESULT ePendOnIDataSemaphore() ACQUIRE(g_RunMutex);
eTCP_RESULT ePendOnIDataAndCamSemaphore() ACQUIRE(g_RunMutex);
void vReleaseIDataSemaphore() RELEASE(g_RunMutex);
void vReleaseIDataAndCamSemaphore() RELEASE(g_RunMutex);
}

// Takes the tree lock unless `stopping` is or becomes set: false then, and the
// lock is not held. For threads that must stop while another holds the tree.
bool bPendOnIDataSemaphoreUnless(const std::atomic<bool>& stopping) TRY_ACQUIRE(true, g_RunMutex);

// Waits, up to its time-out, until the tree is valid (and newer than the last
// trigger when that was asked for); returns holding the tree in every case.
// Time-out: 5000 ms once after IDataDevInput::setDoLongWaitOnce(true), 700 ms
// after a trigger or an immediate run (as `request` asks), otherwise 0 (one try
// and one retry). Clears the request. Message-agent thread.
void pendOnValidState(ValidStateRequest& request, Env& env) ACQUIRE(g_RunMutex);

// With `needed` and a tree, runs the tree once at once and hands the fresh
// results to the visualization; the next valid-state wait waits for a valid
// state, and the message agent offers the output. The caller holds the tree.
void vPerformRunIfNeeded(IData* root, WebVisualization::VisualizationDSPImpl& dsp, bool needed,
                         EvaluationSide& side) REQUIRES(g_RunMutex);

// Teach-plus playback: the environment's "TeachPlusPlay" is "1".
bool isTeachPlusModeActive();

// One request's hold of the play agent's semaphore. The mode is read once, when
// the hold is made: a TeachPlusPlay change while it lasts cannot make it give
// back a unit it did not take, nor keep one it took. In playback it holds the
// semaphore and its results are playback's per record; otherwise it holds
// nothing and its results are a map of its own, empty at first.
class PlayHold {
 public:
  // Whether they take the semaphore is known only when the hold is made, which
  // the analysis cannot follow; results() states it where it is known.
  explicit PlayHold(CommandAgentTeachPlusPlay& play) NO_THREAD_SAFETY_ANALYSIS;
  ~PlayHold() NO_THREAD_SAFETY_ANALYSIS;
  PlayHold(const PlayHold&) = delete;
  PlayHold& operator=(const PlayHold&) = delete;

  bool bTaken() const { return m_bTaken; }
  std::map<uint32_t, uint32_t>& results();

 private:
  CommandAgentTeachPlusPlay& m_oPlay;
  const bool m_bTaken;  // the semaphore (playback)
  std::map<uint32_t, uint32_t> m_oNone;
};

// Empties the payload and takes the tree, returning holding it: the project
// agent runs the tree and releases it. The white balance cannot be taught, so
// result and direction stay as they are.
eTCP_RESULT eTeachWhiteBalance(MessagePtr& message, IData* root, const int& parseResult,
                               const TavoHeader& header, eTCP_RESULT& result, bool)
    ACQUIRE(g_RunMutex);
