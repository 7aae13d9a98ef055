#pragma once
// The open project on the command side: the members of one project archive in
// a file container, with the models of "meta.xml" and "filter.xml", which are
// the truth for those two members. It fills project-load requests for the
// evaluation side and takes its save and get replies apart.
// Not thread-safe: used under the project owner's mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/synchronized_value.hpp>

#include "platform/archive/Archiver.h"
#include "project/FileContainerInterface.h"
#include "project/Metadata.h"
#include "project/ProjectOpenMode.h"
#include "project/TeachPlusFilter.h"

class ContainerAdapter;
class FileSystem;
class Message;
class cEnvironment;
namespace WebVisualization {
class VisualizationARMImpl;
}

class Q_P_Project {
 public:
  using path = boost::filesystem::path;
  using NameNotification = boost::synchronized_value<std::string, boost::mutex>;

  // Opens the archive at an absolute path; its name is kept relative to the
  // projects folder of `files`, or is `name` when given (a download opened
  // before it takes the place of the card's file). Opening it remembers
  // nothing: the start opens it again only once the evaluation side took it.
  Q_P_Project(const path& archive, ProjectOpenMode::Values mode, const FileSystem& files,
              const std::string& name = std::string());
  // Creates a project; a teach-plus recording with an archive path writes
  // straight into that archive.
  Q_P_Project(ProjectOpenMode::Values mode, boost::optional<int> newProjectType,
              const std::vector<std::string>& identifiers, boost::optional<path> archivePath,
              boost::optional<std::string> fileName);
  // Takes a whole project archive received in memory. Throws when its members
  // cannot be stored whole.
  Q_P_Project(const ContainerAdapter& archive, ProjectOpenMode::Values mode);
  // An empty normal project.
  Q_P_Project();
  Q_P_Project(const Q_P_Project&) = delete;
  Q_P_Project& operator=(const Q_P_Project&) = delete;

  static const path filterPath;       // "filter.xml"
  static const path metaPath;         // "meta.xml"
  static const path contentPath;      // "content"
  static const path environmentPath;  // "settings.xml"
  static const path resultsBinPath;   // "results.bin"
  static std::shared_ptr<NameNotification> projNameNotification;
  // The most the content archive of a load request may hold: it is built in
  // memory and copied on its way to the evaluation side.
  static constexpr std::size_t kContentBytes = std::size_t(256) << 20;
  // What an archive received by a request may declare.
  static const Archive::Bounds receivedBounds;
  static void setProjectNotification(std::shared_ptr<NameNotification> notification);

  static bool hasValidProjectExtension(const std::string& name);

  // Member access that keeps the two models and their members together.
  bool getFile(const path& member, std::vector<uint8_t>& bytes);
  bool setFile(const path& member, const std::vector<uint8_t>& bytes);
  bool removeFile(const path& member);

  // False, the target untouched, when a model or a member cannot be stored or read whole.
  bool saveTo(const path& target);
  // False when the content cannot be read whole or is beyond kContentBytes: the
  // request is then not to be sent. A project without content goes as it is.
  bool onProjectLoad(std::vector<uint8_t>& payload, boost::any& attachment, Message& message,
                     WebVisualization::VisualizationARMImpl* visualization,
                     boost::optional<int> focus);
  // False when the reply is no valid one or its content is not stored whole.
  bool onProjectSave(const std::vector<uint8_t>& payload, const cEnvironment& environment,
                     WebVisualization::VisualizationARMImpl* visualization);
  void onProjectGet(std::vector<uint8_t>& payload);
  void onProjectGetSubtree(std::vector<uint8_t>& payload) { onProjectGet(payload); }

  bool getContent(ContainerAdapter& adapter);
  // Replaces the content with the archive's members, in one walk; false when
  // a member cannot be read or stored whole (the content is then incomplete).
  bool setContent(const ContainerAdapter& adapter, bool asIs);
  bool setContentForProjectSet(const ContainerAdapter& adapter) { return setContent(adapter, true); }
  bool setEnvironment(const cEnvironment& environment);

  TeachPlusFilter filter;

  const std::string& fileName() const { return m_sFileName; }
  ProjectOpenMode::Values openMode() const { return m_eOpenMode; }
  bool hasContent() const { return m_bHasContent; }
  Metadata& metadata() { return m_oMetadata; }
  const std::shared_ptr<FileContainerInterface>& container() const { return m_poContainer; }

 private:
  // Delegated to by every constructor: the filter shares the container.
  Q_P_Project(std::shared_ptr<FileContainerInterface> container, ProjectOpenMode::Values mode,
              bool hasContent, std::string fileName);
  enum class Content { Built, None, Broken };
  Content buildContent(ContainerAdapter& adapter);
  void loadMetadata();
  bool saveMetadata();
  void loadTeachPlusFilter();
  bool saveTeachPlusFilter();
  void notifyName() const;

  std::vector<std::string> m_oDeviceIdentifiers;
  std::shared_ptr<FileContainerInterface> m_poContainer;
  Metadata m_oMetadata;
  bool m_bHasContent;
  std::string m_sFileName;
  ProjectOpenMode::Values m_eOpenMode;
  boost::optional<int> m_oNewProjectType;
};

bool isTemporaryProject(const std::string& name);
bool isTemplateProject(const std::string& name);
