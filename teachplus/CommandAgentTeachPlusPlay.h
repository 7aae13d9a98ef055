#pragma once
// Teach-plus playback on the evaluation side (group 0x8000): arm and run, stop
// and load image, the fast run on the run engine, and the result per record.
// Lock order: the data tree (TreeLock) before the play semaphore.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MessageQueue/TcpResult.h"
#include "project/TransferRecords.h"
#include "runtime/DataTree.h"
#include "teachplus/PlaySemaphore.h"

class Env;
class GuardedProjectOwner;
class IData;
class Message;

class CommandAgentTeachPlusPlay {
 public:
  using ChunkPairs = std::vector<std::pair<std::string, std::string>>;
  // Result codes per record.
  static constexpr uint32_t kInRange = 1;
  static constexpr uint32_t kOutOfRange = 2;
  static constexpr uint32_t kNodeError = 3;
  static constexpr uint32_t kNoNode = 4;

  // Reads the chunk settings of the project `owner` holds; none without one.
  // `env` gives the clock of the run engine's rests during playback.
  explicit CommandAgentTeachPlusPlay(Env& env, GuardedProjectOwner* owner = nullptr);

  // Message agent; takes the tree for load image, so the caller must not hold it.
  eTCP_RESULT Execute(Message& message);
  // The chunk settings of a record of the command side's open project.
  void getChunkData(int record, ChunkPairs& pairs);
  // After a command agent's re-run: the result of the selected record. The
  // caller holds the tree.
  void evaluate(const IData& root) REQUIRES(g_RunMutex);
  // Run engine, without the tree held: plays the armed positions; true.
  bool armAndRunFastRunEngine();

  std::atomic<bool> m_bArmed{false};  // atomic; read by the run engine
  PlaySemaphore m_oPlaySemaphore ACQUIRED_AFTER(g_RunMutex);
  std::map<uint32_t, uint32_t> m_oResults GUARDED_BY(m_oPlaySemaphore);

 private:
  void evaluate(int position, const IData& root) REQUIRES(g_RunMutex, m_oPlaySemaphore);
  void selectSinglePointureAndEvaluate(int position, IData* root)
      REQUIRES(g_RunMutex, m_oPlaySemaphore);
  void updateChunkData(int position, IData* root) REQUIRES(g_RunMutex, m_oPlaySemaphore);

  Env& m_oEnv;
  GuardedProjectOwner* const m_poOwner;  // the command side's, outlives this
  RunFastData m_oRequest GUARDED_BY(m_oPlaySemaphore);
};
