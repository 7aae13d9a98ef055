#include "project/ProjectLifetimeOwner.h"

#include <stdexcept>

#include "MessageQueue/Message.h"
#include "utils/Debug.h"

void ProjectLifetimeOwner::newNormalProject(const std::vector<std::string>&) {
  m_poProject.reset();
  m_poProject = std::make_unique<Q_P_Project>();
}

void ProjectLifetimeOwner::newNormalProject() { newNormalProject(std::vector<std::string>()); }

void ProjectLifetimeOwner::newNormalProject(boost::optional<int>, boost::optional<std::string>) {
  newNormalProject(std::vector<std::string>());
}

void ProjectLifetimeOwner::load(const std::string& path, bool, cEnvironment&) {
  m_poProject.reset();
  throw std::runtime_error("project file (" + path + ") cannot be opened: not supported yet");
}

void ProjectLifetimeOwner::loadFromMemory(const std::vector<uint8_t>&, bool) {
  m_poProject.reset();
  throw std::runtime_error("project archive cannot be opened: not supported yet");
}

void ProjectLifetimeOwner::onProjectLoad(Message& message, boost::any& attachment,
                                         WebVisualization::VisualizationARMImpl*,
                                         boost::optional<int>) {
  if (!m_poProject) return;
  // An empty record: the evaluation side builds an empty tree from it.
  message.clearData();
  attachment = boost::any();
}

void ProjectLifetimeOwner::onProjectSave(const std::vector<uint8_t>& data, const cEnvironment&,
                                         WebVisualization::VisualizationARMImpl*) {
  if (m_poProject) m_poProject->setTreeData(data);
}

bool ProjectLifetimeOwner::saveTo(const std::string& path) {
  debugPrintf("Error: project (%s) cannot be saved: not supported yet", path.c_str());
  return false;
}

void ProjectLifetimeOwner::onProjectGet(std::vector<uint8_t>&) {}

void ProjectLifetimeOwner::onProjectGetSubtree(std::vector<uint8_t>&) {}
