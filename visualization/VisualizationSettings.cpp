// The browser's settings with the project: "Visualization.xml" written on every
// save and applied after every load, and the layouts the browser sends.

#include <algorithm>

#include "environment/XmlWrap.h"
#include "project/FileContainerInterface.h"
#include "project/Q_P_Project.h"
#include "utils/Debug.h"
#include "visualization/VisualizationARMImpl.h"

namespace WebVisualization {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const char kSettingsMember[] = "Visualization.xml";
const char kSettingsVersion[] = "2";

// Entities processed, whitespace kept as the browser wrote it.
bool parse(XMLDocument& document, const char* text, size_t length) {
  return document.Parse(text, length) == tinyxml2::XML_SUCCESS;
}

// A null element, one without leading text and an empty text add nothing, so callers can pass
// lookups on unchecked.
void appendText(const XMLElement* element, std::vector<std::string>& out) {
  if (element == nullptr) return;
  const char* text = element->GetText();
  if (text != nullptr && *text != '\0') out.emplace_back(text);
}

// A null parent gives null, so a lookup such as frame, then nodePath needs no check between the
// steps.
const XMLElement* child(const XMLElement* parent, const char* name) {
  return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

}  // namespace

// Builds the settings anew: version and language as attributes of the root, the browser's layout
// as its child. A layout that is empty or does not parse is left out; the language is still saved.
std::vector<uint8_t> VisualizationARMImpl::saveVisualizationSettings(Page& page) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  document.InsertEndChild(
      document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
  XMLElement* root = document.NewElement("Visualization");
  root->SetAttribute("version", kSettingsVersion);
  root->SetAttribute("language", page.language().c_str());
  document.InsertEndChild(root);
  const std::string layout = page.layoutData();
  if (!layout.empty()) {
    XMLDocument layoutDocument(true, tinyxml2::PRESERVE_WHITESPACE);
    if (parse(layoutDocument, layout.data(), layout.size()) && layoutDocument.RootElement()) {
      // TinyXML-2 nodes belong to the document that allocated them, and layoutDocument dies with
      // this block. The clone is therefore made in the target document.
      root->InsertEndChild(layoutDocument.RootElement()->DeepClone(&document));
    }
  }
  const std::string text = XmlWrap::print(document);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Applies the stored bytes to the page: subscriptions, language, layout. The bytes are copied
// under the lock, so parsing and the page calls run without holding m_oMutex.
void VisualizationARMImpl::loadVisualizationSettings() {
  std::vector<uint8_t> stored;
  {
    MutexLock lock(m_oMutex);
    stored = m_vStoredSettings;
  }
  if (stored.empty()) return;
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parse(document, reinterpret_cast<const char*>(stored.data()), stored.size())) {
    debugPrintf("Warning: Visualization: settings of the project are not well-formed; not applied");
    return;
  }
  m_oPage.copySubscribers(getSubscribersFromXml(document));
  if (const XMLElement* root = document.FirstChildElement()) {
    const char* language = root->Attribute("language");
    if (language != nullptr && *language != '\0') m_oPage.setLanguage(language);
  }
  // Only the Layout element is printed, without the surrounding Visualization element, which
  // saveVisualizationSettings adds again.
  if (const XMLElement* layout = XmlWrap::getFirstElementByName(document, "Layout")) {
    m_oPage.setLayoutData(XmlWrap::print(*layout));
  }
}

// Collects the node paths in document order, duplicates kept. A widget with nodePath A,
// frame/nodePath B and an overlays element holding C, D and idataResultTextPath E yields A, B, C,
// D, E. setLayoutCmdHandler compares such lists, so the order has to stay stable.
std::vector<std::string> VisualizationARMImpl::getSubscribersFromXml(XMLDocument& document) {
  std::vector<std::string> paths;
  const XMLElement* layout = XmlWrap::getFirstElementByName(document, "Layout");
  if (layout == nullptr) return paths;
  for (const XMLElement* widget = layout->FirstChildElement(); widget;
       widget = widget->NextSiblingElement()) {
    appendText(child(widget, "nodePath"), paths);
    appendText(child(child(widget, "frame"), "nodePath"), paths);
    for (const XMLElement* overlays = widget->FirstChildElement("overlays"); overlays;
         overlays = overlays->NextSiblingElement("overlays")) {
      const XMLElement* first = overlays->FirstChildElement();
      // The second child counts only when the first gave a text. The size check also covers an
      // empty overlays element, where first is null and must not be dereferenced.
      const size_t before = paths.size();
      appendText(first, paths);
      if (paths.size() > before) appendText(first->NextSiblingElement(), paths);
      appendText(child(overlays, "idataResultTextPath"), paths);
    }
  }
  return paths;
}

// Names of the user images in document order; within a widget imageData comes before imageDataOK
// and imageDataNOK. Holders without a name are skipped.
std::vector<std::string> VisualizationARMImpl::getStaticImagesFromXML(XMLDocument& document) {
  std::vector<std::string> names;
  const XMLElement* layout = XmlWrap::getFirstElementByName(document, "Layout");
  if (layout == nullptr) return names;
  for (const XMLElement* widget = layout->FirstChildElement(); widget;
       widget = widget->NextSiblingElement()) {
    const XMLElement* component = widget->FirstChildElement("component");
    const char* kind = component != nullptr ? component->GetText() : nullptr;
    if (kind == nullptr || std::string(kind) != "StaticImageWidget") continue;
    for (const char* holder : {"imageData", "imageDataOK", "imageDataNOK"}) {
      appendText(child(child(widget, holder), "name"), names);
    }
  }
  return names;
}

// Takes over a layout from the browser. Text that does not parse, the empty text included, leaves
// the page as it was.
void VisualizationARMImpl::setLayoutCmdHandler(const std::string& text) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!parse(document, text.data(), text.size())) return;
  const std::vector<std::string> subscriptions = getSubscribersFromXml(document);
  const std::vector<std::string> images = getStaticImagesFromXML(document);
  // deleteUnusedImages compares against the page's old list, so it must run before
  // copyStaticImages.
  if (images != m_oPage.getStaticImages()) {
    deleteUnusedImages(images);
    m_oPage.copyStaticImages(images);
  }
  m_oPage.setLayoutData(text);
  // Data is requested only when the node paths differ; a layout change that keeps them, such as
  // another image, asks for none.
  if (subscriptions != m_oPage.subscriptions()) {
    m_oPage.copySubscribers(subscriptions);
    requestDataFromDSP(true);
  }
}

void VisualizationARMImpl::deleteUnusedImages(const std::vector<std::string>& keep) {
  const auto& deleter = m_oRequests.deleteImage;
  for (const std::string& name : m_oPage.getStaticImages()) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    if (deleter) {
      deleter(name);
    } else {
      debugPrintf("Warning: Visualization: no way to delete the user image (%s)", name.c_str());
    }
  }
}

void VisualizationARMImpl::handleProjectLoading() {
  MutexLock lock(m_oMutex);
  m_vStoredSettings.clear();
}

bool VisualizationARMImpl::handleProjectSave(Q_P_Project& project) {
  // Read before the settings are serialised: if the ID changes during the save, it no longer
  // matches in handleProjectSaveFinished and the unsaved mark stays.
  const std::string layoutID = m_oPage.layoutID();
  const bool stored = project.setFile(kSettingsMember, saveVisualizationSettings(m_oPage));
  if (!stored) debugPrintf("Error: Visualization: settings not stored in the project");
  MutexLock lock(m_oMutex);
  // An empty ID marks a failed store; handleProjectSaveFinished then keeps the unsaved mark.
  m_oSavedLayoutID = stored ? layoutID : std::string();
  return stored;
}

void VisualizationARMImpl::handleProjectSaveFinished(bool saved) {
  std::string savedLayoutID;
  {
    MutexLock lock(m_oMutex);
    // The swap empties the member, so one save can clear the mark at most once.
    savedLayoutID.swap(m_oSavedLayoutID);
  }
  if (saved && !savedLayoutID.empty() && savedLayoutID == m_oPage.layoutID()) {
    m_oPage.setHasUnsavedChanges(false);
  }
}

void VisualizationARMImpl::handleProjectLoadingFinished(bool success, Q_P_Project& project) {
  // Has to come before the settings are applied; a failed load also leaves a reset page.
  m_oPage.reset(false);
  if (success) {
    std::vector<uint8_t> stored;
    // A project without settings has none to apply: no read, and no error for it.
    const bool found = project.container()->listFiles().exists(kSettingsMember) &&
                       project.getFile(kSettingsMember, stored);
    {
      MutexLock lock(m_oMutex);
      // Replaced also when nothing was found, so no older bytes remain. The lock ends here because
      // loadVisualizationSettings takes m_oMutex itself.
      m_vStoredSettings = found ? std::move(stored) : std::vector<uint8_t>();
    }
    if (found) {
      loadVisualizationSettings();
    } else {
      debugPrintf("Visualization: Empty visualization configuration");
    }
  }
  requestDataFromDSP(true);
}

void VisualizationARMImpl::handleProjectNew() {
  m_oPage.reset(false);
  requestDataFromDSP(true);
}

}  // namespace WebVisualization
