#pragma once
// The browser half of the visualization. It keeps the browser's page state, asks
// the evaluation half for tree data while a browser polls (tick, on the web server
// thread), stores what the evaluation half sends (on the command thread) in the
// page's channels, and keeps the browser's settings with the project
// ("Visualization.xml"). Safe for any thread: the page locks itself, the pending
// flag is atomic, and the stored settings have their own lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include "utils/Mutex.h"
#include "visualization/CommandRequests.h"
#include "visualization/Page.h"

class Channel;
class FileSystem;
class Message;
class Q_P_Project;

namespace WebVisualization {
namespace Fbs {
struct NotificationData;
struct Request;
}

class VisualizationARMImpl {
 public:
  // `commandChannel`: the command thread's channel, through which every request to
  // the evaluation half is sent (null: requests are dropped). `files` holds the
  // projects folder and outlives this. The page's timers read `clock`.
  VisualizationARMImpl(std::shared_ptr<Channel> commandChannel, const FileSystem& files,
                       std::shared_ptr<const MsClock> clock = nullptr);
  // `requests`: how the browser half asks the command thread (none set: every
  // request fails).
  VisualizationARMImpl(std::shared_ptr<Channel> commandChannel, CommandRequests requests,
                       const FileSystem& files, std::shared_ptr<const MsClock> clock = nullptr);
  VisualizationARMImpl(const VisualizationARMImpl&) = delete;
  VisualizationARMImpl& operator=(const VisualizationARMImpl&) = delete;

  Page& page() { return m_oPage; }

  // One body the browser posted -> the reply's bytes (empty for none). A body that
  // is no valid Request gets the empty reply. On the web server's request threads;
  // project load, save, trigger and user images wait for the command thread.
  std::vector<uint8_t> processWebRequest(const std::vector<uint8_t>& body);
  // The replies of the request kinds.
  std::vector<uint8_t> serialize(Page& page);
  static flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Fbs::NotificationData>>>
  serializeNotifications(const std::vector<Page::Notification>& list,
                         flatbuffers::FlatBufferBuilder& builder);
  std::vector<uint8_t> serializeLayoutData(Page& page);
  std::vector<uint8_t> getTreeData(uint64_t id);
  // The ".q_p" files directly in the projects folder, in directory order.
  std::vector<std::string> getProjectFileNames() const;
  std::vector<uint8_t> getProjectFiles();
  std::vector<uint8_t> openProject(const std::string& name);
  std::vector<uint8_t> saveProject(const std::string& name);
  void triggerCommand();

  // Every 200 ms on the web server thread: while a browser polls, a tree-data
  // request unless one is outstanding.
  void tick();
  // 0 no periodic request, 1 only when none is outstanding, 2 on every tick.
  int adaptRequestsToTrafficLoad() const;
  // GET_TREE_DATA with the page's subscriptions; `force` even without a new run.
  void requestDataFromDSP(bool force);
  void requestDebugDataFromDSP();
  // Sends the finished buffer to the evaluation channel as a single-ended message.
  void sendToDSP(flatbuffers::FlatBufferBuilder& builder, uint16_t command);
  // A message of the evaluation half (0xA001, 0xA002, 0xA004, 0xA005); the
  // caller keeps the message.
  void receiveFromDSP(const Message& message, unsigned short command);
  bool requestPending() const { return m_bRequestPending.load(); }

  // The settings file of the page's layout and language.
  static std::vector<uint8_t> saveVisualizationSettings(Page& page);
  // Applies the stored settings of the last loaded project to the page.
  void loadVisualizationSettings();
  // The node paths and the user-image names a layout document shows.
  static std::vector<std::string> getSubscribersFromXml(tinyxml2::XMLDocument& document);
  static std::vector<std::string> getStaticImagesFromXML(tinyxml2::XMLDocument& document);
  // A layout sent by the browser; a text that is not well-formed changes nothing.
  void setLayoutCmdHandler(const std::string& text);
  // Deletes the page's static images that `keep` does not name.
  void deleteUnusedImages(const std::vector<std::string>& keep);

  // Project hooks, on the command thread.
  void handleProjectLoading();
  // Stores the settings in `project` before its archive is written; false when the
  // project refused the member.
  bool handleProjectSave(Q_P_Project& project);
  // After the archive write: the unsaved flag is cleared only when the settings
  // went into an archive that was written, and no layout came in meanwhile.
  void handleProjectSaveFinished(bool saved);
  void handleProjectLoadingFinished(bool success, Q_P_Project& project);
  void handleProjectNew();

 private:
  std::vector<uint8_t> dispatch(const Fbs::Request& request);

  const std::shared_ptr<Channel> m_poCommandChannel;
  const CommandRequests m_oRequests;
  const FileSystem& m_oFiles;
  Page m_oPage;
  std::atomic<bool> m_bRequestPending{false};
  mutable Mutex m_oMutex;
  std::vector<uint8_t> m_vStoredSettings GUARDED_BY(m_oMutex);
  // The layout id written by the last handleProjectSave; empty when none was stored.
  std::string m_oSavedLayoutID GUARDED_BY(m_oMutex);
};

}  // namespace WebVisualization
