// The tree walks and look-ups of HelpersIData that the visualization reads.
#include "platform/idata/HelpersIData.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataMod.h"

// A null root leaves the stack empty, so the first nextNode() already returns null.
HelpersIData::IDataTreeIterator::IDataTreeIterator(IData* root) {
  if (root != nullptr) m_oStack.push_back(root);
}

// Children are pushed last to first, so the first child lies on top and its subtree is finished
// before the next sibling. For a root with children A and B the stack becomes B, A and the walk
// gives root, A, what is below A, then B.
IData* HelpersIData::IDataTreeIterator::nextNode() {
  if (m_oStack.empty()) return nullptr;
  IData* node = m_oStack.back();
  m_oStack.pop_back();
  const auto& children = node->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) m_oStack.push_back(*it);
  return node;
}

// Starts at the parent: for a module it gives the one around it, not the module itself, unlike
// IData::poGetModule().
IData* HelpersIData::poModuleOf(const IData* node) {
  for (IData* p = node != nullptr ? node->poGetParent() : nullptr; p != nullptr;
       p = p->poGetParent()) {
    if (dynamic_cast<IDataMod*>(p) != nullptr || dynamic_cast<IDataDevInput*>(p) != nullptr) {
      return p;
    }
  }
  return nullptr;
}

bool HelpersIData::isGuiVisibilityAvailable(const IData* node) {
  return node != nullptr && node->bGuiVisible();
}

// The first box child named "ROI" decides: if one of its parts is absent the result is false and
// no later child is tried. The outputs are written only on success.
bool HelpersIData::bRoiSize(const IData* node, double& a, double& b, double& w, double& h) {
  if (node == nullptr) return false;
  for (IData* child : node->children()) {
    auto* box = dynamic_cast<IDataGeoBox*>(child);
    if (box == nullptr || box->oGetDescription() != "ROI") continue;
    IDataGeoPoint* origin = box->poOrigin();
    if (origin == nullptr || origin->poX() == nullptr || origin->poY() == nullptr ||
        box->poWidth() == nullptr || box->poHeight() == nullptr) {
      return false;
    }
    a = origin->poX()->value();
    b = origin->poY()->value();
    w = box->poWidth()->value();
    h = box->poHeight()->value();
    return true;
  }
  return false;
}

// Looks at direct children only, and the first match ends the search even if its origin is null.
IData* HelpersIData::poPositionOrigin(const IData* image) {
  if (image == nullptr) return nullptr;
  for (IData* child : image->children()) {
    auto* position = dynamic_cast<IDataGeoCoordinate*>(child);
    if (position != nullptr && position->oGetDescription() == "Position") return position->poOrigin();
  }
  return nullptr;
}
