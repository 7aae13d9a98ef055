/*
 * Creates, opens and swaps the one project document, and passes requests on to it. New documents
 * go through replace, opened ones through open and then adopt; in both ways the candidate is
 * complete before m_poProject changes. Exceptions derived from std::exception that are thrown
 * while a document is constructed are logged here and become false or null.
 */
#include "project/ProjectLifetimeOwner.h"

#include <exception>

#include <boost/filesystem/operations.hpp>

#include "MessageQueue/Message.h"
#include "platform/archive/ContainerAdapter.h"
#include "utils/Debug.h"
#include "utils/FileSystem.h"

namespace fs = boost::filesystem;

ProjectOpenMode::Values getOpenMode(bool teachPlus) {
  return teachPlus ? ProjectOpenMode::OPEN_TEACH_PLUS_PLAY : ProjectOpenMode::OPEN_NORMAL_MODE;
}

// build runs before m_poProject is touched, so when it throws the old document stays open. The
// move assignment then destroys the old document, which means pointers taken earlier from
// getProject are no longer valid after a true result.
template <typename Build>
bool ProjectLifetimeOwner::replace(Build build) {
  try {
    std::unique_ptr<Q_P_Project> project = build();
    m_poProject = std::move(project);
    return true;
  } catch (const std::exception& e) {
    debugPrintf("Error: project cannot be made: %s", e.what());
    return false;
  }
}

bool ProjectLifetimeOwner::newNormalProject(const std::vector<std::string>& identifiers) {
  return replace([&] {
    return std::make_unique<Q_P_Project>(ProjectOpenMode::CREATE_NORMAL, boost::none, identifiers,
                                         boost::none, boost::none);
  });
}

bool ProjectLifetimeOwner::newNormalProject() { return newNormalProject(std::vector<std::string>()); }

bool ProjectLifetimeOwner::newNormalProject(boost::optional<int> projectType,
                                            boost::optional<std::string> fileName) {
  return replace([&] {
    return std::make_unique<Q_P_Project>(ProjectOpenMode::CREATE_NORMAL, projectType,
                                         std::vector<std::string>(), boost::none, fileName);
  });
}

bool ProjectLifetimeOwner::createTeachPlusForRecording(const std::string& archivePath) {
  return replace([&] {
    return std::make_unique<Q_P_Project>(ProjectOpenMode::CREATE_TEACH_PLUS, boost::none,
                                         std::vector<std::string>(), fs::path(archivePath),
                                         boost::none);
  });
}

// Being static, this leaves the open document alone; the caller decides when to adopt the result.
// The checks on the path report through error codes, the constructor through exceptions, and both
// end in a log line and null.
std::unique_ptr<Q_P_Project> ProjectLifetimeOwner::open(const std::string& path, bool teachPlus,
                                                       const FileSystem& files, const std::string& name) {
  FileSystem::current_path(files.projectsPath());
  fs::path file(path);
  // A relative "a/b" becomes projectsPath()/a/b, while an absolute path is used as given.
  if (file.is_relative()) file = files.projectsPath() / file;
  boost::system::error_code ec;
  const fs::path canonical = fs::canonical(file, ec);
  // canonical fails for a missing file, and ec then holds the reason. A directory resolves without
  // an error and is turned down by is_regular_file; ec is clear in that case, so the log says "not
  // a file".
  if (ec || !fs::is_regular_file(canonical, ec) || ec) {
    debugPrintf("Error: project file (%s) cannot be opened: %s", path.c_str(),
                ec ? ec.message().c_str() : "not a file");
    return nullptr;
  }
  try {
    return std::make_unique<Q_P_Project>(canonical, getOpenMode(teachPlus), files, name);
  } catch (const std::exception& e) {
    debugPrintf("Error: project cannot be made: %s", e.what());
    return nullptr;
  }
}

std::unique_ptr<Q_P_Project> ProjectLifetimeOwner::open(const ContainerAdapter& archive, bool teachPlus) {
  try {
    return std::make_unique<Q_P_Project>(archive, getOpenMode(teachPlus));
  } catch (const std::exception& e) {
    debugPrintf("Error: project cannot be made: %s", e.what());
    return nullptr;
  }
}

bool ProjectLifetimeOwner::load(const std::string& path, bool teachPlus, const FileSystem& files) {
  std::unique_ptr<Q_P_Project> project = open(path, teachPlus, files);
  if (!project) return false;
  // adopt hands back the previous document, and as the result is not kept, that document is
  // destroyed here. A caller that has to delay this uses open and adopt itself.
  adopt(std::move(project));
  return true;
}

bool ProjectLifetimeOwner::loadFromMemory(const std::vector<uint8_t>& archive, bool teachPlus) {
  // The wrapping picks the ContainerAdapter overload; the plain vector would match this function
  // again and recurse without end.
  return loadFromMemory(ByteView(archive), teachPlus);
}

bool ProjectLifetimeOwner::loadFromMemory(const ContainerAdapter& archive, bool teachPlus) {
  std::unique_ptr<Q_P_Project> project = open(archive, teachPlus);
  if (!project) return false;
  adopt(std::move(project));
  return true;
}

bool ProjectLifetimeOwner::onProjectLoad(Message& message, boost::any& attachment,
                                         WebVisualization::VisualizationARMImpl* visualization,
                                         boost::optional<int> focus) {
  // The test comes first, so without a document the call is skipped and the result is true. True
  // therefore does not show that a project handled the message.
  return !m_poProject ||
         m_poProject->onProjectLoad(message.data(), attachment, message, visualization, focus);
}

bool ProjectLifetimeOwner::onProjectSave(const std::vector<uint8_t>& data,
                                         const cEnvironment& environment,
                                         WebVisualization::VisualizationARMImpl* visualization) {
  return !m_poProject || m_poProject->onProjectSave(data, environment, visualization);
}

bool ProjectLifetimeOwner::saveTo(const std::string& path) {
  // The other way round from onProjectSave: no document means nothing was written to path, so the
  // result is false.
  return m_poProject && m_poProject->saveTo(path);
}

void ProjectLifetimeOwner::onProjectGet(std::vector<uint8_t>& data) {
  // Without a document data keeps what the caller put in it; it is not cleared.
  if (m_poProject) m_poProject->onProjectGet(data);
}

void ProjectLifetimeOwner::onProjectGetSubtree(std::vector<uint8_t>& data) {
  if (m_poProject) m_poProject->onProjectGetSubtree(data);
}
