#include "platform/serializer/Transporter.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive/Archiver.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/serializer/ErrorList.h"
#include "platform/serializer/NodeContent.h"
#include "platform/serializer/TreeBuilder.h"
#include "platform/serializer/TreeReader.h"

namespace Transporter {

const char* const kTreeMember = "tree.xml";

namespace {

// The format "tree.xml" is written in; files without it are of the first,
// which kept texts unescaped and no content beyond the plain values.
constexpr int kFormat = 2;

// Writes into one buffer that the archive takes, without a document of the
// whole tree: a node is built as a small element of its own, printed and let go.
// Counting only, it keeps no text: the size a save would take.
class BufferPrinter : public tinyxml2::XMLPrinter {
 public:
  explicit BufferPrinter(bool countOnly = false)
      : tinyxml2::XMLPrinter(nullptr, true), m_bCountOnly(countOnly) {}
  std::string& text() { return m_oText; }
  std::size_t bytes() const { return m_iBytes; }

 protected:
  void Write(const char* data, size_t size) override { add(data, size); }
  void Putc(char ch) override { add(&ch, 1); }
  void Print(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[256];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) add(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
  }

 private:
  void add(const char* data, std::size_t size) {
    m_iBytes += size;
    if (!m_bCountOnly) m_oText.append(data, size);
  }

  bool m_bCountOnly;
  std::size_t m_iBytes = 0;
  std::string m_oText;
};

// Nodes between two looks at the stop check.
constexpr unsigned kNodesPerCheck = 4096;

struct Save {
  BufferPrinter& printer;
  tinyxml2::XMLDocument& scratch;
  const std::string& prefix;
  ErrorList& errors;
  const StopCheck& stop;
  unsigned count = 0;
  bool stopped = false;
};

// A node's start tag and content; false when it is left out with its subtree.
// Links are written as paths from the saved top, so that a module saved alone
// keeps the links inside it.
bool openNode(Save& save, const IData* node) {
  if (++save.count % kNodesPerCheck == 0 && save.stop && save.stop()) {
    save.stopped = true;
    save.errors.add("save stopped");
    return false;
  }
  const std::string name = classOf(node);
  if (name.empty()) {
    save.errors.add(Fault::kUnknownClass, "node of an unknown class left out: " + node->oGetPath());
    return false;
  }
  tinyxml2::XMLElement* e = save.scratch.NewElement("node");
  e->SetAttribute("class", name.c_str());
  vSetText(*e, "name", node->oGetDescription());
  e->SetAttribute("io", static_cast<int>(node->eGetIoType()));
  if (node->bIsDynamic()) {
    std::string link = node->oGetDynamic(false)->oGetPath();
    if (link.compare(0, save.prefix.size(), save.prefix) == 0) link.erase(0, save.prefix.size());
    vSetText(*e, "link", link);
  }
  if (!node->bGuiVisible()) e->SetAttribute("visible", 0);
  if (node->s32GuiLevel() != 0) e->SetAttribute("level", node->s32GuiLevel());
  if (node->bUseForColorMarking()) e->SetAttribute("marking", 1);
  if (!node->oGetOptions().empty()) vSetText(*e, "options", node->oGetOptions());
  vWriteContent(*e, *node);
  // As a document prints it: the attributes, the content, then the children.
  save.printer.OpenElement("node", true);
  for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    save.printer.PushAttribute(a->Name(), a->Value());
  }
  for (const tinyxml2::XMLNode* c = e->FirstChild(); c; c = c->NextSibling()) c->Accept(&save.printer);
  save.scratch.DeleteNode(e);
  return true;
}

// Depth first without recursion: a deep tree needs no stack for its depth.
void writeNode(Save& save, const IData* top) {
  if (!openNode(save, top)) return;
  std::vector<std::pair<const IData*, std::size_t>> open{{top, 0}};  // the next child of each
  while (!open.empty() && !save.stopped) {
    const IData* node = open.back().first;
    const std::size_t next = open.back().second++;
    if (next == node->children().size()) {
      save.printer.CloseElement(true);
      open.pop_back();
    } else if (openNode(save, node->children()[next])) {
      open.emplace_back(node->children()[next], 0);
    }
  }
}

// The whole "tree.xml" of top into printer; false when stopped.
bool print(BufferPrinter& printer, const IData* top, std::vector<std::string>& errors,
           const StopCheck& stop) {
  tinyxml2::XMLDocument scratch;
  const IData* above = top->poGetParent();
  const std::string prefix = above ? above->oGetPath() + "." : std::string();
  ErrorList list(errors);
  Save save{printer, scratch, prefix, list, stop};
  printer.OpenElement("tree", true);
  printer.PushAttribute("format", kFormat);
  writeNode(save, top);
  if (save.stopped) return false;
  printer.CloseElement(true);
  return true;
}

int save(ContainerAdapter& out, const IData* top, std::vector<std::string>& errors,
         const StopCheck& stop) {
  errors.clear();
  if (!top) {
    errors.push_back("no tree to save");
    return 1;
  }
  BufferPrinter printer;
  if (!print(printer, top, errors, stop)) return 1;
  Archive::Archiver writer(out, 0);
  const std::string& text = printer.text();
  writer.push_back(kTreeMember, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!writer.close()) errors.push_back("archive: " + writer.getErrorMessage());
  return errors.empty() ? 0 : 1;
}

}  // namespace

void ProjectDeserializer::resetOutputs(IData* tree) {
  auto* application = dynamic_cast<IDataModApplication*>(tree);
  if (application == nullptr) return;
  std::vector<IData*> pending{tree};
  while (!pending.empty()) {
    IData* node = pending.back();
    pending.pop_back();
    if (node->eGetIoType() == E_IO_TYPE_RESULT && !node->bIsDynamic()) {
      node->vSetState(IData::kStateNotAvailable);
    }
    pending.insert(pending.end(), node->children().begin(), node->children().end());
  }
  application->vCountOutputReset();
}

void ProjectSerializer::saveToMemory(ContainerAdapter& out, IData* tree) {
  save(out, tree, m_oErrors, m_oStop);
}

int ProjectSerializer::saveModuleToMemory(ContainerAdapter& out, IData* module) {
  return save(out, module, m_oErrors, m_oStop);
}

ProjectDeserializer::ProjectDeserializer()
    : m_iSavedBytesBound(Archive::kProjectBounds.memberBytes - kFileNameRoom) {}

std::size_t savedTreeBytes(const IData* top, const StopCheck& stop) {
  if (!top) return 0;
  BufferPrinter counter(true);
  std::vector<std::string> errors;
  return print(counter, top, errors, stop) ? counter.bytes() : 0;
}

namespace {

// As savedTreeBytes, with the application's file name left empty: a save
// writes its own name there, within kFileNameRoom.
std::size_t savedBytesBesideName(IData* tree, const StopCheck& stop) {
  auto* application = dynamic_cast<IDataModApplication*>(tree);
  IDataBasicString* name =
      application ? application->poGetStringNode(IDataModApplication::kFileNameName) : nullptr;
  if (name == nullptr) return savedTreeBytes(tree, stop);
  const std::string kept = name->value();
  name->assign(std::string());
  const std::size_t bytes = savedTreeBytes(tree, stop);
  name->assign(kept);
  return bytes;
}

}  // namespace

IData* ProjectDeserializer::loadFromMemory(const ContainerAdapter& in) {
  m_oErrors.clear();
  m_iStatus = 0;
  IData* tree = nullptr;
  {
    Archive::Archiver reader(in, 0);
    VectorAdapter bytes;
    if (!reader.extract(bytes, kTreeMember)) {
      m_oErrors.push_back(std::string("no ") + kTreeMember + " in the content");
      return nullptr;
    }
    tree = poReadTree(reinterpret_cast<const char*>(bytes.data()), bytes.size(), m_oErrors, m_oStop);
  }
  // Built, a node can take more room than it came in (a module gains its own
  // children): a tree that could not be saved and read back is not taken.
  if (tree && m_oErrors.empty()) {
    const std::size_t saved = savedBytesBesideName(tree, m_oStop);
    if (saved == 0 || saved > m_iSavedBytesBound) {
      m_oErrors.push_back(std::string(kTreeMember) + ": the tree would be saved as " +
                          std::to_string(saved) + " bytes, beyond the " +
                          std::to_string(m_iSavedBytesBound) + " a saved tree may take");
    }
  }
  if (!m_oErrors.empty()) m_iStatus = 1;
  return tree;
}

}  // namespace Transporter
