#pragma once
// Builds a tree from the node elements of "tree.xml" in the order a reader
// meets them: open() at a node's start tag, close() at its end, so that a
// reader needs to hold only the nodes still open. Children a class's
// constructor made are found by class and name through an index per parent,
// so a load costs the same for each node however many siblings it has.

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/serializer/ErrorList.h"
#include "platform/serializer/NodeContent.h"

class IData;

namespace Transporter {

class Element;

class TreeBuilder {
 public:
  TreeBuilder(TextForm form, ErrorList& errors) : m_stForm(form), m_oErrors(errors) {}
  ~TreeBuilder();
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // A node element starts; e holds at least its attributes. False when the
  // node is left out (an error says why): its subtree is to be skipped.
  bool open(const Element& e);
  // The node opened last ends; e holds its content elements.
  void close(const Element& e);
  // The levels of the subtree of the node opened last, as its class made it.
  std::size_t uLevelsOfLast() const;
  // The node the first open() made, with its links set, owned by the caller.
  IData* finish();

 private:
  struct Frame {
    IData* node;
    // Untaken children of the constructor's, by class and name, in their order.
    std::unordered_map<std::string, std::vector<IData*>> made;
    std::size_t untaken = 0;
    bool hadMade = false;
    // The children as the content names them.
    std::vector<IData*> order;
  };
  struct Pending {
    IData* node;
    std::string source;
  };

  IData* take(Frame& parent, const std::string& className, const std::string& name);

  TextForm m_stForm;
  ErrorList& m_oErrors;
  std::vector<Frame> m_oOpen;
  std::vector<Pending> m_oLinks;
  IData* m_poTop = nullptr;
};

// The class a node is saved under; empty for one the factory cannot make.
std::string classOf(const IData* node);

}  // namespace Transporter
