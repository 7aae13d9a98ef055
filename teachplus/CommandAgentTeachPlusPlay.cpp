/*
 * Plays recorded positions through the data tree and keeps one result code per position. Execute()
 * stores a request to be played or evaluates one image at once; armAndRunFastRunEngine() plays the
 * armed request record by record. Both go through selectSinglePointureAndEvaluate(), which selects
 * the input, runs the tree and files the result. The request and the results are shared under the
 * play semaphore, taken after the tree wherever both are needed; m_bArmed is read and cleared
 * without it.
 */
#include "teachplus/CommandAgentTeachPlusPlay.h"

#include <chrono>

#include "MessageQueue/Message.h"
#include "platform/device/Manager.h"
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasic.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/InputCollectionBase.h"
#include "runtime/RunEnds.h"
#include "runtime/TreeLock.h"
#include "project/GuardedProjectOwner.h"
#include "utils/Env.h"

namespace {

// Holds the play semaphore for its scope.
class SCOPED_CAPABILITY SemaphoreHold {
 public:
  explicit SemaphoreHold(PlaySemaphore& semaphore) ACQUIRE(semaphore) : m_oSemaphore(semaphore) {
    m_oSemaphore.wait();
  }
  ~SemaphoreHold() RELEASE() { m_oSemaphore.post(); }
  SemaphoreHold(const SemaphoreHold&) = delete;
  SemaphoreHold& operator=(const SemaphoreHold&) = delete;

 private:
  PlaySemaphore& m_oSemaphore;
};

// Does nothing while there is no manager.
void vSetFastMode(bool on) {
  if (IData::m_manager) IData::m_manager->setTeachPlusFastMode(on);
}

// The run engine rests about 1 ms per 2 s of playback.
constexpr int64_t kPauseEveryMs = 2000;

}  // namespace

CommandAgentTeachPlusPlay::CommandAgentTeachPlusPlay(Env& env, GuardedProjectOwner* owner)
    : m_oEnv(env), m_poOwner(owner) {}

eTCP_RESULT CommandAgentTeachPlusPlay::Execute(Message& message) {
  const EnumMsgCmd cmd = message.m_stThreadMsg.eMsgCmd;
  if (cmd == E_CMD_TEACH_PLUS_ARM_AND_RUN_STOP) {
    // Without the play semaphore, so a stop need not wait for the record being evaluated; playback
    // ends after that record.
    m_bArmed.store(false);
    message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    return E_TCP_OK;
  }
  if (cmd != E_CMD_TEACH_PLUS_ARM_AND_RUN && cmd != E_CMD_TEACH_PLUS_LOAD_IMAGE) {
    message.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
    return E_TCP_UNKNOWN_COMMAND;
  }
  RunFastData request;
  // Parsed into a local first: a message that cannot be read leaves the stored request as it was.
  if (!deserializeFromMessage(request, message)) {
    message.m_stThreadMsg.eDir = E_DIR_REPLY_ERROR;
    return E_TCP_WRONG_PARAMETER;
  }
  if (cmd == E_CMD_TEACH_PLUS_ARM_AND_RUN) {
    {
      SemaphoreHold play(m_oPlaySemaphore);
      m_oRequest = std::move(request);
      // An empty list arms nothing, and a playback already running ends at its next size check.
      if (!m_oRequest.positions.empty()) m_bArmed.store(true);
    }
    message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
    return E_TCP_OK;
  }
  {
    // Only the link and the chunk data are replaced; the armed positions stay. The semaphore is
    // given back before the tree is taken below, since waiting for the tree while holding it would
    // reverse the lock order.
    SemaphoreHold play(m_oPlaySemaphore);
    m_oResults.clear();
    m_oRequest.linkResult = request.linkResult;
    m_oRequest.chunkData = request.chunkData;
  }
  if (!request.positions.empty()) {
    vSetFastMode(true);
    {
      TreeLock tree;
      SemaphoreHold play(m_oPlaySemaphore);
      selectSinglePointureAndEvaluate(static_cast<int>(request.positions.front()),
                                      g_oDataTree.root());
    }
    vSetFastMode(false);
  }
  message.m_stThreadMsg.eDir = E_DIR_REPLY_OK;
  return E_TCP_OK;
}

bool CommandAgentTeachPlusPlay::armAndRunFastRunEngine() {
  vSetFastMode(true);
  const auto start = m_oEnv.steadyNow();
  int64_t pauses = 0;
  for (size_t i = 0; m_bArmed.load(); ++i) {
    bool more = false;
    {
      TreeLock tree;
      SemaphoreHold play(m_oPlaySemaphore);
      // Read afresh: a new request or a stop takes effect between two records.
      if (i >= m_oRequest.positions.size()) break;
      selectSinglePointureAndEvaluate(static_cast<int>(m_oRequest.positions[i]), g_oDataTree.root());
      more = i + 1 < m_oRequest.positions.size();
    }
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                m_oEnv.steadyNow() - start)
                                .count();
    // The first rest comes once 1 ms has passed (2000 * 0 < 1), the second after more than 2000
    // ms. It is taken with both locks given back, so other threads can get the tree.
    if (kPauseEveryMs * pauses < elapsed) {
      ++pauses;
      m_oEnv.sleepFor(std::chrono::milliseconds(1));
    }
    if (!more) break;
  }
  vSetFastMode(false);
  m_bArmed.store(false);
  return true;
}

void CommandAgentTeachPlusPlay::selectSinglePointureAndEvaluate(int position, IData* root) {
  if (root == nullptr) return;
  if (InputCollectionBase* collection = HelpersIData::getInputCollection(root)) {
    collection->setSelected(position);
  }
  if (IData::m_manager) IData::m_manager->stepDevicesFastMode();
  updateChunkData(position, root);
  root->vRun(IData::kRunModeNormal);
  root->vPostRun(IData::kRunModeNormal);
  // Counted before the result is stored, but the caller holds both locks: a reader woken here who
  // then takes either one finds the result in place.
  g_oRunEnds.vCount();
  evaluate(position, *root);
}

void CommandAgentTeachPlusPlay::updateChunkData(int position, IData* root) {
  // A record without chunk data of its own skips setChunkData() and is evaluated all the same.
  if (position < 0 || static_cast<size_t>(position) >= m_oRequest.chunkData.size()) return;
  IDataDevInput* input = HelpersIData::poGetModInputDevice(root);
  if (input == nullptr) return;
  IDataDevInput::ChunkPairs pairs;
  for (const auto& pair : m_oRequest.chunkData[static_cast<size_t>(position)].pairs) {
    pairs.emplace_back(pair.name, pair.value);
  }
  input->setChunkData(pairs);
}

// Files one code per position, overwriting an earlier one. A missing node wins over everything: it
// gives kNoNode even when the device failed. Next come errors, then the range check, where a node
// that is no IDataBasic counts as out of range.
void CommandAgentTeachPlusPlay::evaluate(int position, const IData& root) {
  if (position < 0) return;
  // The lookup does not change the tree; the library's signature is not const.
  IData* node = const_cast<IData&>(root).poGetIDataByPath(m_oRequest.linkResult);
  uint32_t code = kNoNode;
  // A record its device could not deliver was not evaluated: an error, like a
  // node that failed.
  const IDataDevInput* input = HelpersIData::poGetModInputDevice(const_cast<IData*>(&root));
  const bool undelivered = input != nullptr && input->getInputCollection() != nullptr &&
                           input->s32GetState() == IData::kStateError;
  if (node != nullptr) {
    const auto* basic = dynamic_cast<const IDataBasic*>(node);
    if (node->s32GetState() == IData::kStateError || undelivered) {
      code = kNodeError;
    } else {
      code = basic != nullptr && basic->bInRange() ? kInRange : kOutOfRange;
    }
  }
  m_oResults[static_cast<uint32_t>(position)] = code;
}

void CommandAgentTeachPlusPlay::evaluate(const IData& root) {
  InputCollectionBase* collection = HelpersIData::getInputCollection(const_cast<IData*>(&root));
  if (collection == nullptr) return;
  // Only the play semaphore is taken, as the caller already holds the tree; the private overload
  // needs both.
  SemaphoreHold play(m_oPlaySemaphore);
  evaluate(collection->getSelected(), root);
}

void CommandAgentTeachPlusPlay::getChunkData(int record, ChunkPairs& pairs) {
  pairs.clear();
  if (record < 0 || m_poOwner == nullptr) return;
  // Read from the owner's project, not from m_oRequest, so no play semaphore is needed. With 3
  // chunk entries, record 3 leaves the list empty.
  const auto chunks = openChunkData(*m_poOwner);
  if (static_cast<size_t>(record) >= chunks.size()) return;
  for (const auto& pair : chunks[static_cast<size_t>(record)].pairs) {
    pairs.emplace_back(pair.name, pair.value);
  }
}
