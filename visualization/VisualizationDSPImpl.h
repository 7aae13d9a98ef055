#pragma once
// The evaluation half of the visualization. It keeps the node paths the browser
// subscribed to; after evaluation runs (tick, with the tree held) it packs the
// subscribed nodes into one TreeData package, and when the tree's structure may
// have changed it sends the result and overlay node lists. Everything goes to
// the browser half as messages of group 0xA000 carrying one finished flatbuffer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/GlobalSemaphores.h"
#include "utils/Mutex.h"
#include "visualization/MsClock.h"
#include "visualization/NodesLists.h"

class Channel;
class IData;
class Message;

namespace WebVisualization {

// Guards the flags and the subscriptions; held for a package's whole serialisation.
extern RecursiveMutex visualization_mtx;
// Guards the synchronising flag; never held together with visualization_mtx.
extern RecursiveMutex armSync_mtx;

class VisualizationDSPImpl {
 public:
  // `channel`: the evaluation channel; every outgoing message goes through it. Null
  // drops them (tests of other units). `clock` times the node lists' pauses (the
  // browser half's clock); it outlives this.
  VisualizationDSPImpl(std::shared_ptr<Channel> channel, const MsClock& clock);
  VisualizationDSPImpl(const VisualizationDSPImpl&) = delete;
  VisualizationDSPImpl& operator=(const VisualizationDSPImpl&) = delete;

  void nodesListsUpdateRequiered();
  // Taken by the message agent while it serves a request: node lists due meanwhile,
  // and shortly after, wait for it and for the client's next request.
  class Serving {
   public:
    explicit Serving(VisualizationDSPImpl& dsp);
    ~Serving();
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

   private:
    VisualizationDSPImpl& m_dsp;
  };
  // A request of the browser half (GET_TREE_DATA, GET_DEBUG_INFO), on the message
  // agent. A payload that fails verification is dropped. The request is consumed.
  void receiveFromARM(Message& message, uint16_t command);
  // After an evaluation run.
  void tick(IData* root) REQUIRES(g_RunMutex);

  bool dataWasRequested() const;
  void setDataWasRequested(bool on);
  bool ignoreRunCounter() const;
  void setIgnoreRunCounter(bool on);
  bool updateNodesLists() const;
  bool synchronizingWithArm() const;
  void setSynchronizingWithArm(bool on);
  std::set<std::string> subscriptions() const;
  void setSubscriptions(const std::set<std::string>& subscriptions);

  void getTreeInfo(IData& node, uint64_t* runCounter, std::string* projectName) const;
  bool shouldSaveData(IData& root) REQUIRES(g_RunMutex);
  uint64_t requests() const;
  // The flags of request number `served` are done with; a later one keeps them.
  void finishRequest(uint64_t served);
  void refreshNodesLists(IData& root) REQUIRES(g_RunMutex);
  // Whether the due lists wait for another thread that wants the tree.
  bool bPutOffLists() REQUIRES(g_RunMutex);
  // False when the channel dropped the message.
  bool sendToARM(unsigned command, const unsigned char* bytes, unsigned length);
  void sendNodesListsToArm(const std::vector<LocalListEntry>& results,
                           const std::vector<LocalListEntry>& overlays);
  // Sends two finished list buffers as one OUTPUT_DATA; both builders are emptied.
  // False when the channel dropped it.
  bool sendListBuffers(flatbuffers::FlatBufferBuilder& results,
                       flatbuffers::FlatBufferBuilder& overlays);

  bool bNodesListsUpdatePending() const { return updateNodesLists(); }
  uint64_t u64Ticks() const { return m_u64Ticks.load(); }
  // Messages the evaluation channel could not take at once and were dropped.
  uint64_t u64Dropped() const { return m_u64Dropped.load(); }
  // How often the node lists were built and sent.
  uint64_t u64ListBuilds() const { return m_u64ListBuilds.load(); }

 private:
  const std::shared_ptr<Channel> m_channel;
  const MsClock& m_clock;  // set once; read by the tick and by Serving's threads
  // Touched only inside tick.
  uint64_t m_lastRunCounter GUARDED_BY(g_RunMutex) = 0;
  std::set<std::string> m_subscriptions GUARDED_BY(visualization_mtx);
  bool m_dataWasRequested GUARDED_BY(visualization_mtx) = false;
  bool m_ignoreRunCounter GUARDED_BY(visualization_mtx) = false;
  bool m_updateNodesLists GUARDED_BY(visualization_mtx) = true;
  // Counts the tree-data requests, so that a tick does not clear one that came during it.
  uint64_t m_requests GUARDED_BY(visualization_mtx) = 0;
  uint64_t m_packageCounter GUARDED_BY(g_RunMutex) = ~uint64_t{0};
  // When the lists were last looked at, on m_clock.
  uint64_t m_listsLookedMs GUARDED_BY(g_RunMutex);
  // The members of the lists last sent, and whether the throttle asks to look again.
  ListedNodes m_listed GUARDED_BY(g_RunMutex);
  bool m_listsRecheck GUARDED_BY(g_RunMutex) = false;
  // The pause before that look: a second, longer for a tree whose walk is long.
  uint64_t m_listsRecheckMs GUARDED_BY(g_RunMutex) = 1000;
  // Whether due lists were put off, since when (on m_clock), and for a forced request.
  bool m_listsPutOff GUARDED_BY(g_RunMutex) = false;
  bool m_listsForced GUARDED_BY(g_RunMutex) = false;
  uint64_t m_listsDueMs GUARDED_BY(g_RunMutex) = 0;
  bool m_synchronizingWithArm GUARDED_BY(armSync_mtx) = false;
  std::atomic<uint64_t> m_u64Ticks{0};    // atomic
  std::atomic<uint64_t> m_u64Dropped{0};  // atomic
  std::atomic<uint64_t> m_u64ListBuilds{0};  // atomic
  std::atomic<bool> m_bServing{false};    // atomic
  std::atomic<int64_t> m_i64ServedMs{0};  // atomic: m_clock's ms at the last request's end
};

// The entries of the paths, in set order; the not-available entry for a path
// without node, nothing for a node of a class the serializer does not handle.
std::vector<flatbuffers::Offset<Fbs::TreeDataEntry>> readIDataNodes(
    const std::set<std::string>& paths, IData& root, flatbuffers::FlatBufferBuilder& fbb);

}  // namespace WebVisualization
