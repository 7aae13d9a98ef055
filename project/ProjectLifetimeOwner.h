#pragma once
// Holder of the one open project document, or of none. The command handler keeps
// it in a boost::synchronized_value and calls each operation with its mutex held.
// Project files and archives cannot be opened or written yet: those operations
// throw or fail with a log line instead.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "project/Q_P_Project.h"

class Message;
class cEnvironment;
namespace WebVisualization {
class VisualizationARMImpl;
}

class ProjectLifetimeOwner {
 public:
  ProjectLifetimeOwner() = default;

  // The open project, or null.
  Q_P_Project* getProject() const { return m_poProject.get(); }

  // Close the open project and open a new normal one (for those device
  // identifiers; empty without). A failure throws.
  void newNormalProject(const std::vector<std::string>& deviceIdentifiers);
  void newNormalProject();
  void newNormalProject(boost::optional<int> projectType, boost::optional<std::string> fileName);

  // Close the open project and open the file; throws std::runtime_error and leaves
  // no project open when it cannot.
  void load(const std::string& path, bool teachPlusPlay, cEnvironment& environment);
  void loadFromMemory(const std::vector<uint8_t>& archive, bool teachPlusPlay);

  // With a project open: the message's payload becomes the project record for the
  // evaluation side, and `attachment` the parameters that stay in the process.
  void onProjectLoad(Message& message, boost::any& attachment,
                     WebVisualization::VisualizationARMImpl* visualization,
                     boost::optional<int> runCounter);
  // With a project open: takes the evaluation side's part of the project.
  void onProjectSave(const std::vector<uint8_t>& data, const cEnvironment& environment,
                     WebVisualization::VisualizationARMImpl* visualization);
  // Writes the open project as an archive; false, for now always.
  bool saveTo(const std::string& path);
  // With a project open: `data` becomes the project archive; unchanged for now.
  void onProjectGet(std::vector<uint8_t>& data);
  void onProjectGetSubtree(std::vector<uint8_t>& data);

 private:
  std::unique_ptr<Q_P_Project> m_poProject;
};
