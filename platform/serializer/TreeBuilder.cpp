/*
 * Rebuilds a tree of nodes from start and end events, with a stack of frames for the nodes not yet
 * ended. An element is matched to a child its parent's class already made, or else a new node is
 * created and appended; its link is only noted as text. At the end of a node its children are put
 * in order and its content is read. Each open() that returned true needs its close(), innermost
 * first, and finish() comes last, since a link may name a node read later.
 */
#include "platform/serializer/TreeBuilder.h"

#include <algorithm>

#include "platform/idata/IData.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Element.h"
#include "platform/serializer/PathIndex.h"

namespace Transporter {

namespace {

std::string keyOf(const std::string& className, const std::string& name) {
  std::string key = className;
  // The zero byte keeps the two parts apart, so that "ab" with "c" and "a" with "bc" differ.
  key += '\0';
  key += name;
  return key;
}

}  // namespace

// A module of a class of its own that the factory cannot make keeps its
// subtree as a plain module.
std::string classOf(const IData* node) {
  std::string name = IData::oClassNameOf(*node);
  if (name.empty() && dynamic_cast<const IDataMod*>(node) != nullptr) name = "IDataMod";
  return name;
}

// finish() clears m_poTop, so a tree is deleted here only when the load ended before it.
TreeBuilder::~TreeBuilder() { delete m_poTop; }

// The first untaken child of that class and name, as the walk over the
// children did; each is taken once.
IData* TreeBuilder::take(Frame& parent, const std::string& className, const std::string& name) {
  // Spares building a key once no made child is left, as under a class that makes none.
  if (parent.untaken == 0) return nullptr;
  auto it = parent.made.find(keyOf(className, name));
  if (it == parent.made.end() || it->second.empty()) return nullptr;
  IData* child = it->second.back();
  it->second.pop_back();
  --parent.untaken;
  return child;
}

bool TreeBuilder::open(const Element& e) {
  const char* className = e.attribute("class");
  std::string name;
  if (!className || !bGetText(e, "name", m_stForm, name)) {
    m_oErrors.add(Fault::kNoClassOrName, "node without class or name left out");
    return false;
  }
  // Points into m_oOpen, so it holds only until the push_back below, which may move the frames.
  Frame* parent = m_oOpen.empty() ? nullptr : &m_oOpen.back();
  IData* node = parent ? take(*parent, className, name) : nullptr;
  if (!node) {
    node = IData::poCreateIData(className);
    if (!node) {
      m_oErrors.add(Fault::kUnknownClass, std::string("node of an unknown class left out: ") + className);
      return false;
    }
    node->oSetDescription(name);
    if (parent) parent->node->vAppendChild(node);
  }
  if (parent) {
    parent->order.push_back(node);
  } else if (!m_poTop) {
    m_poTop = node;
  }
  // A missing attribute keeps what the node already has, and an access type out of range is
  // ignored.
  const int io = e.intAttribute("io", node->eGetIoType());
  if (io >= E_IO_TYPE_INPUT && io <= E_IO_TYPE_RESULT) node->vSetIoType(static_cast<eI_IO_TYPE>(io));
  node->vSetGuiVisible(e.boolAttribute("visible", node->bGuiVisible()),
                       e.intAttribute("level", node->s32GuiLevel()));
  node->vSetUseForColorMarking(e.boolAttribute("marking", node->bUseForColorMarking()), false);
  std::string text;
  if (bGetText(e, "options", m_stForm, text)) node->vSetOptions(text);
  if (bGetText(e, "link", m_stForm, text)) m_oLinks.push_back({node, text});

  Frame frame{node, {}, 0, false, {}};
  const std::vector<IData*>& children = node->children();
  // Stacked backwards, so that the back of each list is the first in order.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    frame.made[keyOf(classOf(*it), (*it)->oGetDescription())].push_back(*it);
  }
  frame.untaken = children.size();
  frame.hadMade = !children.empty();
  m_oOpen.push_back(std::move(frame));
  return true;
}

// The children in their saved order. Children of the class's own that the
// content does not name come first, with their defaults, as before.
void TreeBuilder::close(const Element& e) {
  Frame& frame = m_oOpen.back();
  IData* node = frame.node;
  if (frame.hadMade) {
    std::vector<IData*> taken(frame.order);
    // Sorted by address only for the lookup below; frame.order keeps the saved order. With A, B
    // and C made and C, D, A named by the content, B is left over and the result is B, C, D, A.
    std::sort(taken.begin(), taken.end());
    std::vector<IData*> order;
    order.reserve(node->children().size());
    for (IData* child : node->children()) {
      if (!std::binary_search(taken.begin(), taken.end(), child)) order.push_back(child);
    }
    order.insert(order.end(), frame.order.begin(), frame.order.end());
    node->bSetChildOrder(std::move(order));
  }
  std::string error;
  if (!bReadContent(e, *node, m_stForm, error)) {
    m_oErrors.add(Fault::kContentInPart, "content of " + node->oGetPath() + " left in part: " + error);
  }
  m_oOpen.pop_back();
}

std::size_t TreeBuilder::uLevelsOfLast() const {
  return m_oOpen.empty() ? 0 : TreeDepth::uLevelsBelow(*m_oOpen.back().node);
}

IData* TreeBuilder::finish() {
  IData* tree = m_poTop;
  // The caller owns the tree from here on, so the destructor must no longer see it.
  m_poTop = nullptr;
  if (tree) {
    // The index remembers positions of children, so it is made only now that they are all appended
    // and ordered.
    PathIndex index(*tree);
    for (const Pending& link : m_oLinks) {
      IData* source = index.find(link.source);
      // A link that leads to its own node is left out and reported like a missing one.
      if (source && source != link.node) {
        link.node->vSetDynamic(source);
      } else {
        m_oErrors.add(Fault::kMissingLink, "link to a missing node left out: " + link.source);
      }
    }
  }
  m_oLinks.clear();
  return tree;
}

}  // namespace Transporter
