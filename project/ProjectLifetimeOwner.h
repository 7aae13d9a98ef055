#pragma once
// Holder of the one open project document, or of none, and the only code that
// creates, replaces and destroys documents. The command handler keeps it in a
// GuardedProjectOwner and calls each operation with its mutex held; the
// teach-plus recorder keeps a private one on the command thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "project/Q_P_Project.h"
#include "project/TeachPlusProjectInterface.h"
#include "utils/FileSystem.h"

class Message;
class cEnvironment;
namespace WebVisualization {
class VisualizationARMImpl;
}

ProjectOpenMode::Values getOpenMode(bool teachPlus);

class ProjectLifetimeOwner {
 public:
  ProjectLifetimeOwner() = default;

  Q_P_Project* getProject() const { return m_poProject.get(); }
  bool isOpen() const { return m_poProject != nullptr; }
  void close() { m_poProject.reset(); }

  // Build the new document first, then replace the old one; a failure leaves
  // the old one open and is reported as false.
  bool newNormalProject(const std::vector<std::string>& deviceIdentifiers);
  bool newNormalProject();
  bool newNormalProject(boost::optional<int> projectType, boost::optional<std::string> fileName);
  bool createTeachPlusForRecording(const std::string& archivePath);

  // Open the file (a relative name is taken in the projects folder) or the
  // received archive, then replace the open document with it. A file that is
  // missing, cannot be resolved, or cannot be opened whole (beyond the bounds,
  // cut short, a full temporary folder) gives false and leaves the open
  // document as it was; no exception.
  bool load(const std::string& path, bool teachPlus, const FileSystem& files);
  // The two halves of load, for a caller that opens before it stops what uses
  // the open document: the file opened on its own (null when it cannot be), and
  // the document it gave made the open one; `name`, when given, is the
  // document's name in place of the file's.
  static std::unique_ptr<Q_P_Project> open(const std::string& path, bool teachPlus,
                                           const FileSystem& files,
                                           const std::string& name = std::string());
  static std::unique_ptr<Q_P_Project> open(const ContainerAdapter& archive, bool teachPlus);
  // The open document is replaced; the one it was is handed back (null when
  // none was open), for a caller that lets it go later.
  std::unique_ptr<Q_P_Project> adopt(std::unique_ptr<Q_P_Project> project) {
    std::swap(m_poProject, project);
    return project;
  }
  bool loadFromMemory(const std::vector<uint8_t>& archive, bool teachPlus);
  bool loadFromMemory(const ContainerAdapter& archive, bool teachPlus);

  // With no document open these change nothing (and give true).
  bool onProjectLoad(Message& message, boost::any& attachment,
                     WebVisualization::VisualizationARMImpl* visualization,
                     boost::optional<int> focus);
  bool onProjectSave(const std::vector<uint8_t>& data, const cEnvironment& environment,
                     WebVisualization::VisualizationARMImpl* visualization);
  // False without a document.
  bool saveTo(const std::string& path);
  void onProjectGet(std::vector<uint8_t>& data);
  void onProjectGetSubtree(std::vector<uint8_t>& data);

  // Callers hold a document (isOpen()).
  TeachPlusProjectInterface getTeachPlus() { return TeachPlusProjectInterface(*m_poProject); }
  TeachPlusFilter& filter() { return m_poProject->filter; }

 private:
  template <typename Build>
  bool replace(Build build);

  std::unique_ptr<Q_P_Project> m_poProject;
};
