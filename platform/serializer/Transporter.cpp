#include "platform/serializer/Transporter.h"

#include <tinyxml2.h>

#include <algorithm>
#include <functional>

#include "platform/archive/Archiver.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/serializer/NodeContent.h"

namespace Transporter {

const char* const kTreeMember = "tree.xml";

namespace {

// The format "tree.xml" is written in; files without it are of the first,
// which kept texts unescaped and no content beyond the plain values.
constexpr int kFormat = 2;

// A node is saved under the class the factory knows it by. A module of a class
// of its own that the factory cannot make keeps its subtree as a plain module.
std::string classOf(const IData* node) {
  std::string name = IData::oClassNameOf(*node);
  if (name.empty() && dynamic_cast<const IDataMod*>(node) != nullptr) name = "IDataMod";
  return name;
}

// Links are written as paths from the saved top, so that a module saved alone
// keeps the links inside it.
void writeNode(tinyxml2::XMLElement* parent, const IData* node, const std::string& prefix,
               std::vector<std::string>& errors) {
  const std::string name = classOf(node);
  if (name.empty()) {
    errors.push_back("node of an unknown class left out: " + node->oGetPath());
    return;
  }
  tinyxml2::XMLElement* e = parent->InsertNewChildElement("node");
  e->SetAttribute("class", name.c_str());
  vSetText(*e, "name", node->oGetDescription());
  e->SetAttribute("io", static_cast<int>(node->eGetIoType()));
  if (node->bIsDynamic()) {
    std::string link = node->oGetDynamic(false)->oGetPath();
    if (link.compare(0, prefix.size(), prefix) == 0) link.erase(0, prefix.size());
    vSetText(*e, "link", link);
  }
  if (!node->bGuiVisible()) e->SetAttribute("visible", 0);
  if (node->s32GuiLevel() != 0) e->SetAttribute("level", node->s32GuiLevel());
  if (node->bUseForColorMarking()) e->SetAttribute("marking", 1);
  if (!node->oGetOptions().empty()) vSetText(*e, "options", node->oGetOptions());
  vWriteContent(*e, *node);
  for (const IData* child : node->children()) writeNode(e, child, prefix, errors);
}

int save(ContainerAdapter& out, const IData* top, std::vector<std::string>& errors) {
  errors.clear();
  if (!top) {
    errors.push_back("no tree to save");
    return 1;
  }
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root = document.NewElement("tree");
  root->SetAttribute("format", kFormat);
  document.InsertEndChild(root);
  const IData* above = top->poGetParent();
  writeNode(root, top, above ? above->oGetPath() + "." : std::string(), errors);
  tinyxml2::XMLPrinter printer(nullptr, true);
  document.Print(&printer);
  Archive::Archiver writer(out, 0);
  writer.push_back(kTreeMember, reinterpret_cast<const uint8_t*>(printer.CStr()),
                   static_cast<std::size_t>(printer.CStrSize() - 1));
  if (!writer.close()) errors.push_back("archive: " + writer.getErrorMessage());
  return errors.empty() ? 0 : 1;
}

struct Pending {
  IData* node;
  std::string source;
};

struct Load {
  TextForm form;
  std::vector<Pending> links;
  std::vector<std::string>& errors;
};

// The child of that class and name that the parent's constructor made and no
// element took yet, or null.
IData* madeChild(IData* parent, const std::string& className, const std::string& name,
                 const std::vector<IData*>& taken) {
  if (!parent) return nullptr;
  for (IData* child : parent->children()) {
    if (child->oGetDescription() != name || classOf(child) != className) continue;
    if (std::find(taken.begin(), taken.end(), child) == taken.end()) return child;
  }
  return nullptr;
}

IData* readNode(const tinyxml2::XMLElement* e, IData* parent, std::vector<IData*>& taken, Load& load);

// The children in their saved order. Children of the class's own that the
// content does not name stay, after them, with their defaults.
void readChildren(const tinyxml2::XMLElement* e, IData* node, Load& load) {
  std::vector<IData*> taken;
  for (const auto* child = e->FirstChildElement("node"); child; child = child->NextSiblingElement("node")) {
    readNode(child, node, taken, load);
  }
  for (IData* child : taken) node->vAppendChild(child);
}

IData* readNode(const tinyxml2::XMLElement* e, IData* parent, std::vector<IData*>& taken, Load& load) {
  const char* className = e->Attribute("class");
  std::string name;
  if (!className || !bGetText(*e, "name", load.form, name)) {
    load.errors.push_back("node without class or name left out");
    return nullptr;
  }
  IData* node = madeChild(parent, className, name, taken);
  if (!node) {
    node = IData::poCreateIData(className);
    if (!node) {
      load.errors.push_back(std::string("node of an unknown class left out: ") + className);
      return nullptr;
    }
    node->oSetDescription(name);
    if (parent) parent->vAppendChild(node);
  }
  taken.push_back(node);
  const int io = e->IntAttribute("io", node->eGetIoType());
  if (io >= E_IO_TYPE_INPUT && io <= E_IO_TYPE_RESULT) node->vSetIoType(static_cast<eI_IO_TYPE>(io));
  node->vSetGuiVisible(e->BoolAttribute("visible", node->bGuiVisible()),
                       e->IntAttribute("level", node->s32GuiLevel()));
  node->vSetUseForColorMarking(e->BoolAttribute("marking", node->bUseForColorMarking()), false);
  std::string text;
  if (bGetText(*e, "options", load.form, text)) node->vSetOptions(text);
  if (bGetText(*e, "link", load.form, text)) load.links.push_back({node, text});
  readChildren(e, node, load);
  std::string error;
  if (!bReadContent(*e, *node, load.form, error)) {
    load.errors.push_back("content of " + node->oGetPath() + " left in part: " + error);
  }
  return node;
}

}  // namespace

void ProjectDeserializer::resetOutputs(IData* tree) {
  auto* application = dynamic_cast<IDataModApplication*>(tree);
  if (application == nullptr) return;
  std::function<void(IData*)> reset = [&](IData* node) {
    if (node->eGetIoType() == E_IO_TYPE_RESULT && !node->bIsDynamic()) {
      node->vSetState(IData::kStateNotAvailable);
    }
    for (IData* child : node->children()) reset(child);
  };
  reset(tree);
  application->vCountOutputReset();
}

void ProjectSerializer::saveToMemory(ContainerAdapter& out, IData* tree) { save(out, tree, m_oErrors); }

int ProjectSerializer::saveModuleToMemory(ContainerAdapter& out, IData* module) {
  return save(out, module, m_oErrors);
}

IData* ProjectDeserializer::loadFromMemory(const ContainerAdapter& in) {
  m_oErrors.clear();
  m_iStatus = 0;
  Archive::Archiver reader(in, 0);
  VectorAdapter bytes;
  if (!reader.extract(bytes, kTreeMember)) {
    m_oErrors.push_back(std::string("no ") + kTreeMember + " in the content");
    return nullptr;
  }
  tinyxml2::XMLDocument document;
  if (document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != tinyxml2::XML_SUCCESS) {
    m_oErrors.push_back(std::string(kTreeMember) + ": " + document.ErrorStr());
    return nullptr;
  }
  const tinyxml2::XMLElement* top = document.FirstChildElement("tree");
  top = top ? top->FirstChildElement("node") : nullptr;
  if (!top) {
    m_oErrors.push_back(std::string(kTreeMember) + " holds no tree");
    return nullptr;
  }
  Load load{{document.FirstChildElement("tree")->IntAttribute("format", 1) >= kFormat}, {}, m_oErrors};
  std::vector<IData*> taken;
  IData* tree = readNode(top, nullptr, taken, load);
  for (const Pending& link : load.links) {
    IData* source = tree ? tree->poGetIDataByPath(link.source) : nullptr;
    if (source && source != link.node) {
      link.node->vSetDynamic(source);
    } else {
      m_oErrors.push_back("link to a missing node left out: " + link.source);
    }
  }
  if (!m_oErrors.empty()) m_iStatus = 1;
  return tree;
}

}  // namespace Transporter
