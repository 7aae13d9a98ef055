#include "platform/serializer/Transporter.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <functional>

#include "platform/archive/Archiver.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataDevCom.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"

namespace Transporter {

const char* const kTreeMember = "tree.xml";

namespace {

// Most derived first: the first class a node casts to is its class.
template <typename T>
bool is(const IData* node) {
  return dynamic_cast<const T*>(node) != nullptr;
}
const std::pair<const char*, bool (*)(const IData*)> kClasses[] = {
    {"IDataModApplication", is<IDataModApplication>},
    {"IDataMod", is<IDataMod>},
    {"IDataDevComFtp", is<IDataDevComFtp>},
    {"IDataDevComTcpIp", is<IDataDevComTcpIp>},
    {"IDataDevComUdp", is<IDataDevComUdp>},
    {"IDataDevInput", is<IDataDevInput>},
    {"IDataBasicBool", is<IDataBasicBool>},
    {"IDataBasicDouble", is<IDataBasicDouble>},
    {"IDataBasicEnum", is<IDataBasicEnum>},
    {"IDataBasicInt64", is<IDataBasicInt64>},
    {"IDataBasicInt", is<IDataBasicInt>},
    {"IDataBasicString", is<IDataBasicString>},
};

// Classes outside the table keep their structure, name and links; their own
// values (geometry, images, binaries) are not written.
std::string classOf(const IData* node) {
  for (const auto& c : kClasses) {
    if (c.second(node)) return c.first;
  }
  return IData::oClassNameOf(*node);
}

template <typename T>
void writeRange(tinyxml2::XMLElement* e, const IDataBasicRange<T>& n) {
  e->SetAttribute("min", n.minimum());
  e->SetAttribute("max", n.maximum());
  e->SetAttribute("step", n.step());
}

void writeValue(tinyxml2::XMLElement* e, const IData* node) {
  e->SetAttribute("value", node->oValueAsText().c_str());
  if (auto* n = dynamic_cast<const IDataBasicInt*>(node)) writeRange(e, *n);
  if (auto* n = dynamic_cast<const IDataBasicInt64*>(node)) writeRange(e, *n);
  if (auto* n = dynamic_cast<const IDataBasicDouble*>(node)) writeRange(e, *n);
  if (auto* n = dynamic_cast<const IDataBasicEnum*>(node)) e->SetAttribute("value", n->value());
}

void readValue(const tinyxml2::XMLElement* e, IData* node) {
  const char* text = e->Attribute("value");
  if (!text) return;
  if (auto* n = dynamic_cast<IDataBasicString*>(node)) n->assign(text);
  if (auto* n = dynamic_cast<IDataBasicBool*>(node)) n->setValue(e->BoolAttribute("value"));
  if (auto* n = dynamic_cast<IDataBasicEnum*>(node)) n->setValue(e->Int64Attribute("value"));
  if (auto* n = dynamic_cast<IDataBasicInt*>(node)) {
    n->setMinimum(e->IntAttribute("min", n->minimum()));
    n->setMaximum(e->IntAttribute("max", n->maximum()));
    n->setStep(e->IntAttribute("step", n->step()));
    n->setValue(e->IntAttribute("value"));
  }
  if (auto* n = dynamic_cast<IDataBasicInt64*>(node)) {
    n->setMinimum(e->Int64Attribute("min", n->minimum()));
    n->setMaximum(e->Int64Attribute("max", n->maximum()));
    n->setStep(e->Int64Attribute("step", n->step()));
    n->setValue(e->Int64Attribute("value"));
  }
  if (auto* n = dynamic_cast<IDataBasicDouble*>(node)) {
    n->setMinimum(e->DoubleAttribute("min", n->minimum()));
    n->setMaximum(e->DoubleAttribute("max", n->maximum()));
    n->setStep(e->DoubleAttribute("step", n->step()));
    n->setValue(e->DoubleAttribute("value"));
  }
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
  e->SetAttribute("name", node->oGetDescription().c_str());
  e->SetAttribute("io", static_cast<int>(node->eGetIoType()));
  if (node->bIsDynamic()) {
    std::string link = node->oGetDynamic(false)->oGetPath();
    if (link.compare(0, prefix.size(), prefix) == 0) link.erase(0, prefix.size());
    e->SetAttribute("link", link.c_str());
  }
  writeValue(e, node);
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

// Builds element's node (or reuses the child of that class and name that its
// parent's constructor made already) and its subtree.
IData* readNode(const tinyxml2::XMLElement* e, IData* parent, std::vector<Pending>& links,
                std::vector<std::string>& errors) {
  const char* className = e->Attribute("class");
  const char* name = e->Attribute("name");
  if (!className || !name) {
    errors.push_back("node without class or name left out");
    return nullptr;
  }
  IData* node = nullptr;
  if (parent) {
    for (IData* child : parent->children()) {
      if (child->oGetDescription() == name && classOf(child) == className) {
        node = child;
        break;
      }
    }
  }
  if (!node) {
    node = IData::poCreateIData(className);
    if (!node) {
      errors.push_back(std::string("node of an unknown class left out: ") + className);
      return nullptr;
    }
    node->oSetDescription(name);
    if (parent) parent->vAppendChild(node);
  }
  const int io = e->IntAttribute("io", node->eGetIoType());
  if (io >= E_IO_TYPE_INPUT && io <= E_IO_TYPE_RESULT) node->vSetIoType(static_cast<eI_IO_TYPE>(io));
  readValue(e, node);
  if (const char* link = e->Attribute("link")) links.push_back({node, link});
  for (const auto* child = e->FirstChildElement("node"); child; child = child->NextSiblingElement("node")) {
    readNode(child, node, links, errors);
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
  std::vector<Pending> links;
  IData* tree = readNode(top, nullptr, links, m_oErrors);
  for (const Pending& link : links) {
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
