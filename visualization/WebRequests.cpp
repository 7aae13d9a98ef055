// The browser half's answer to every request the browser posts.

#include <boost/filesystem.hpp>

#include "utils/Debug.h"
#include "utils/FileSystem.h"
#include "visualization/FbbBytes.h"
#include "visualization/UserImages.h"
#include "visualization/VisualizationARMImpl.h"
#include "visualization_generated.h"

namespace WebVisualization {

namespace {

constexpr uint64_t kTriggerErrorMs = 1000;
constexpr uint64_t kInvalidNameMs = 2000;

// FlatBuffers gives null for a string field that was not sent; it reads as empty here.
std::string text(const flatbuffers::String* s) { return s != nullptr ? s->str() : std::string(); }

// The status string is written before the result table starts, since FlatBuffers does not allow
// nested building.
std::vector<uint8_t> projectResult(bool bSuccess, const char* status) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  const auto s = fbb.CreateString(status);
  fbb.Finish(Fbs::CreateProjectResult(fbb, bSuccess, s));
  return finishedBytes(fbb);
}

// The `name` field of a kind's content table; empty when there is none.
template <typename Table>
std::string nameIn(const Table* content) {
  return content != nullptr ? text(content->name()) : std::string();
}

}  // namespace

std::vector<uint8_t> VisualizationARMImpl::processWebRequest(const std::vector<uint8_t>& body) {
  // The body comes from the network: nothing is read before it verifies.
  const Fbs::Request* request = verifiedRoot<Fbs::Request>(body);
  // A body that fails gets an empty reply and does not enable the page.
  if (request == nullptr) return {};
  // Any request keeps the periodic data requests running.
  m_oPage.setEnabled(true);
  return dispatch(*request);
}

// Routes a verified request to its handler. Kinds that only change something reply with empty
// bytes. Verification lets a union type through without its table, so the content pointers are
// checked before use.
std::vector<uint8_t> VisualizationARMImpl::dispatch(const Fbs::Request& request) {
  using namespace Fbs;
  switch (static_cast<int>(request.content_type())) {
    case RequestContent_GetResultNodes:
      return m_oPage.outputNodesDataChannel().read();
    case RequestContent_GetTreeData: {
      const GetTreeData* content = request.content_as_GetTreeData();
      return getTreeData(content != nullptr ? content->package_id() : 0);
    }
    case RequestContent_GetPageState:
      return serialize(m_oPage);
    case RequestContent_GetLayout:
      return serializeLayoutData(m_oPage);
    case RequestContent_SetLayout: {
      const SetLayout* content = request.content_as_SetLayout();
      // A missing table or layout becomes an empty text, which setLayoutCmdHandler ignores because
      // it does not parse.
      setLayoutCmdHandler(content != nullptr ? text(content->layout()) : std::string());
      return {};
    }
    case RequestContent_SetLanguage: {
      const SetLanguage* content = request.content_as_SetLanguage();
      m_oPage.setLanguage(content != nullptr ? text(content->language()) : std::string());
      return {};
    }
    case RequestContent_GetProjectFiles:
      return getProjectFiles();
    case RequestContent_OpenProject:
      return openProject(nameIn(request.content_as_OpenProject()));
    case RequestContent_SaveProject:
      return saveProject(nameIn(request.content_as_SaveProject()));
    case RequestContent_TriggerCommand:
      triggerCommand();
      return {};
    case RequestContent_Echo: {
      const Echo* content = request.content_as_Echo();
      std::vector<uint8_t> reply;
      if (content != nullptr && content->text() != nullptr) {
        // Copied by length, so zero bytes inside the text survive. The text "ab" comes back as the
        // three bytes a, b, 0, and a request without text as a single 0.
        reply.assign(content->text()->begin(), content->text()->end());
      }
      reply.push_back(0);
      return reply;
    }
    case RequestContent_ResetPage:
      m_oPage.reset(false);
      requestDataFromDSP(true);
      return {};
    case RequestContent_SetLogoImage:
      return setLogoImage(request, m_oRequests);
    case RequestContent_GetLogoImage:
      return getLogoImage(request, m_oRequests);
    case RequestContent_SetOKNOKImages:
      return saveOKNOKImages(request, m_oRequests);
    case RequestContent_GetOKNOKImages:
      return getOKNOKImages(request, m_oRequests);
    case RequestContent_GetOverlayNodes:
      return m_oPage.overlayNodesDataChannel().read();
    case 9:
    case 11:
    case 12:
    case 13:
      // These kinds are logged, while unknown ones fall silently to the default; both get an empty
      // reply.
      debugPrintf("Error: Visualization: request kind %d: Not implemented yet",
                  static_cast<int>(request.content_type()));
      return {};
    default:
      return {};  // none or unknown
  }
}

// Ids are compared for equality, not order: with current package 7, id 7 gets an empty reply,
// while 6 and 8 both get what the tree channel returns.
std::vector<uint8_t> VisualizationARMImpl::getTreeData(uint64_t id) {
  // The browser holds this package already.
  if (id == m_oPage.currentPackageID()) return {};
  return m_oPage.treeDataChannel().read();
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Fbs::NotificationData>>>
VisualizationARMImpl::serializeNotifications(const std::vector<Page::Notification>& list,
                                             flatbuffers::FlatBufferBuilder& builder) {
  // Offsets are gathered first and the vector is written last: a FlatBuffers vector of tables can
  // only refer to tables already finished in the same builder.
  std::vector<flatbuffers::Offset<Fbs::NotificationData>> entries;
  entries.reserve(list.size());
  for (const Page::Notification& n : list) {
    const auto message = builder.CreateString(n.message);
    entries.push_back(Fbs::CreateNotificationData(builder, message, n.created, n.isError));
  }
  return builder.CreateVector(entries);
}

std::vector<uint8_t> VisualizationARMImpl::serialize(Page& page) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  // The strings and the notification list must be in the builder before CreatePageState starts the
  // table.
  const auto layoutId = fbb.CreateString(page.layoutID());
  const auto language = fbb.CreateString(page.language());
  const auto projectFile = fbb.CreateString(page.projectFile());
  const auto notifications = serializeNotifications(page.getNotificationList(), fbb);
  fbb.Finish(Fbs::CreatePageState(fbb, layoutId, language, page.hasUnsavedChanges(), projectFile,
                                  notifications, page.isSavingProject(), page.isOpeningProject(),
                                  true));
  return finishedBytes(fbb);
}

std::vector<uint8_t> VisualizationARMImpl::serializeLayoutData(Page& page) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  const auto layout = fbb.CreateString(page.layoutData());
  fbb.Finish(Fbs::CreateLayoutData(fbb, layout));
  return finishedBytes(fbb);
}

// Lists the files with the project suffix in the projects folder, leaving out directories that
// carry it.
std::vector<std::string> VisualizationARMImpl::getProjectFileNames() const {
  namespace fs = boost::filesystem;
  const fs::path folder = m_oFiles.projectsPath();
  std::vector<std::string> names;
  boost::system::error_code error;  // an entry that vanished meanwhile is left out
  for (std::string& name : FileSystem::listFilesByExtension(folder.string(), FileSystem::projectSuffix())) {
    // With an error code the test returns false instead of throwing.
    if (fs::is_regular_file(folder / name, error)) names.push_back(std::move(name));
  }
  return names;
}

std::vector<uint8_t> VisualizationARMImpl::getProjectFiles() {
  flatbuffers::FlatBufferBuilder fbb(kBuilderSize);
  const auto files = fbb.CreateVectorOfStrings(getProjectFileNames());
  fbb.Finish(Fbs::CreateProjectFiles(fbb, files));
  return finishedBytes(fbb);
}

// 0 from the load request means success. An empty name is answered at once, without asking or
// touching the page.
std::vector<uint8_t> VisualizationARMImpl::openProject(const std::string& name) {
  if (name.empty()) return projectResult(false, "INVALID_PROJECT_NAME");
  // The flag is up while the request runs, so a page state serialized meanwhile reports the
  // opening to the browser.
  m_oPage.setOpeningProject(true);
  const bool bOk = s32Ask(m_oRequests.loadProject, name) == 0;
  m_oPage.setOpeningProject(false);
  return projectResult(bOk, bOk ? "OPENING_PROJECT_OK" : "ERR_LOADING_PROJECT");
}

// Saves under the last part of the given path: "a/b/plant" is saved as "plant". An unusable name
// is also pushed to the page's errors, unlike in openProject.
std::vector<uint8_t> VisualizationARMImpl::saveProject(const std::string& name) {
  // Folders the browser gives are dropped: projects live in the projects folder.
  const std::string file = boost::filesystem::path(name).filename().string();
  std::vector<uint8_t> reply;
  // The last part of "a/.." is "..", and a trailing slash gives "." or an empty name, depending on
  // the Boost.Filesystem version; none of these names a file.
  if (file.empty() || file == "." || file == "..") {
    m_oPage.pushError("INVALID_PROJECT_NAME", kInvalidNameMs);
    reply = projectResult(false, "INVALID_PROJECT_NAME");
  } else {
    m_oPage.setSavingProject(true);
    const bool bOk = s32Ask(m_oRequests.saveProject, file) == 0;
    m_oPage.setSavingProject(false);
    reply = projectResult(bOk, bOk ? "SAVING_OK" : "ERR_SAVING_PROJECT");
  }
  // Reached on success, failure and refused names alike.
  requestDataFromDSP(true);
  return reply;
}

// The browser's request gets an empty reply either way, so a failure is pushed to the page's
// errors, and no data is requested then.
void VisualizationARMImpl::triggerCommand() {
  if (s32Ask(m_oRequests.trigger) != 0) {
    m_oPage.pushError("ERR_TRIGGER_ERROR", kTriggerErrorMs);
    return;
  }
  // The browser gets the triggered evaluation's result.
  requestDataFromDSP(true);
}

}  // namespace WebVisualization
