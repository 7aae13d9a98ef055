#pragma once
// The project transfer of the evaluation side: the tree replaced from a load
// request's transfer record, and the tree (or one module) serialised into the
// save, get and subtree replies. Every function runs on the message-agent
// thread while its caller holds the data tree (g_RunMutex); none locks itself.
// The tree is the process's (g_oDataTree).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "MessageQueue/Message.h"
#include "runtime/DataTree.h"

class Channel;
class Env;
class IData;
class NoticeSlots;
namespace WebVisualization {
class VisualizationDSPImpl;
}

class Q_P_ProjectDspFunctions {
 public:
  using Results = std::map<uint32_t, uint32_t>;
  using ChunkPairs = std::vector<std::pair<std::string, std::string>>;

  // Replaces the tree by the one the request asks for, built before the running
  // one goes. A content that gives no tree is refused and the running tree stays
  // with its state bits, unannounced; only without a running tree (the start) a
  // refused load leaves a default tree with the failed-load state bits. `notices`
  // takes the announcements, for the caller to send once it has given the tree
  // back (vSendNotices).
  static void onProjectLoad(const std::shared_ptr<Channel>& channel,
                            const std::vector<uint8_t>& payload, const boost::any& attachment,
                            eTCP_RESULT& result, Message& message, Results& results,
                            const ChunkPairs& chunks, WebVisualization::VisualizationDSPImpl& dsp,
                            std::vector<MessagePtr>& notices, Env& env) REQUIRES(g_RunMutex);
  static void onProjectSave(std::vector<uint8_t>& payload, const std::string& fileName,
                            eTCP_RESULT& result, Message* message) REQUIRES(g_RunMutex);
  static void onProjectGet(std::vector<uint8_t>& payload, eTCP_RESULT& result, Message& message,
                           const Results& results) REQUIRES(g_RunMutex);
  static void onProjectGetSubtree(const std::string& path, std::vector<uint8_t>& payload,
                                  eTCP_RESULT& result, Message& message, const Results& results)
      REQUIRES(g_RunMutex);
  // "Project_Changed" for both TCP servers (and the UART when there is one),
  // except for the start-up load, appended to `notices`.
  static void onProjectChangeNotify(std::vector<MessagePtr>& notices, const std::string& fileName,
                                    const Message& request);
  // Hands the notices on without waiting: a TCP server's through its notice slot
  // in `slots`, which never fills; one for another thread whose inbox is full is
  // dropped (logged) rather than hold the evaluation side. Not with the tree held.
  static void vSendNotices(const std::shared_ptr<Channel>& channel, NoticeSlots* slots,
                           std::vector<MessagePtr>& notices) EXCLUDES(g_RunMutex);
};

// The notice for one destination; the name is written through the header writer,
// so it cannot add attributes.
MessagePtr createProjectChangedMsg(const Message& request, const std::string& fileName,
                                   EnumThreadID destination);
// Bits 0x8 and 0x20000 after a fallback, 0x40000 for compatibility status 1.
void setDeviceStateAfterLoad(bool fallback, int compatibilityStatus);
std::string getFilenamePathInProject(IData* root);
