#pragma once
// The evaluation half of the visualization. Subscriptions and node data come with
// the web interface; for now it keeps the evaluation-side state the command
// and run-engine code touch. Safe for any thread.

#include <atomic>
#include <cstdint>
#include <memory>

class Channel;
class IData;
class Message;

namespace WebVisualization {

class VisualizationDSPImpl {
 public:
  // `evaluationChannel`: the channel of the evaluation side.
  explicit VisualizationDSPImpl(std::shared_ptr<Channel> evaluationChannel);
  VisualizationDSPImpl(const VisualizationDSPImpl&) = delete;
  VisualizationDSPImpl& operator=(const VisualizationDSPImpl&) = delete;

  // The node lists are rebuilt at the next tick.
  void nodesListsUpdateRequiered();
  // Requests of the browser half (0xA000 tree data, 0xA003 debug info).
  void receiveFromARM(Message& message, uint16_t command);
  // After an evaluation run, with the tree held.
  void tick(IData* root);

  bool bNodesListsUpdatePending() const { return m_bUpdateLists.load(); }
  uint64_t u64Ticks() const { return m_u64Ticks.load(); }

 private:
  const std::shared_ptr<Channel> m_poEvaluationChannel;
  std::atomic<bool> m_bUpdateLists{true};  // atomic
  std::atomic<uint64_t> m_u64Ticks{0};     // atomic
};

}  // namespace WebVisualization
