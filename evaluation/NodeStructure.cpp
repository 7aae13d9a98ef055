/*
 * Edits the data tree through node paths: an edit resolves its paths with find, tests the change
 * against the nodes' roles, classes or places, and then alters the tree. Copy and move share
 * ePlace, while insertion builds its node first and owns it until the tree has taken it. These
 * three measure the depth before the tree is touched. A path handed back in newPath is read after
 * the change, so the caller goes on with that one.
 */
#include "evaluation/NodeStructure.h"

#include <cstdlib>
#include <typeinfo>

#include "evaluation/NodeNumberText.h"
#include "platform/idata/IData.h"
#include "platform/idata/IDataBasic.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataGeo.h"
#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Transporter.h"

namespace {

IData* find(IData* root, const std::string& path) {
  return root != nullptr ? root->poGetIDataByPath(path) : nullptr;
}

template <typename T>
bool both(const IData* a, const IData* b) {
  return dynamic_cast<const T*>(a) != nullptr && dynamic_cast<const T*>(b) != nullptr;
}

bool bIsCamera(const IData& node) {
  // The camera class belongs to a later device set; known by its class name.
  const std::string name = typeid(node).name();
  // typeid gives an encoded name that contains the class name, hence the substring search; a class
  // called IDataDevCamera2 would count as a camera too.
  return name.find("IDataDevCamera") != std::string::npos;
}

// The tree refuses a place beside the root or inside the moving node's own
// subtree; that is reported as not made.
bool bCanPlaceAt(const IData& at, const IData& node) {
  if (at.poGetParent() == nullptr) return false;
  // The walk starts at the target itself, so a node cannot be moved beside itself either.
  for (const IData* n = &at; n != nullptr; n = n->poGetParent()) {
    if (n == &node) return false;
  }
  return true;
}

eTCP_RESULT ePlace(IData* root, const std::string& path, const std::string& target,
                   const std::string& place, bool copy) {
  IData* node = find(root, path);
  IData* at = find(root, target);
  if (node == nullptr || at == nullptr) return E_NODE_NOT_MADE;
  if (!copy && !bCanPlaceAt(*at, *node)) return E_NODE_NOT_MADE;
  // Copies skip bCanPlaceAt, because a copy may land inside its original's subtree; the root test
  // still has to hold for them.
  if (at->poGetParent() == nullptr) return E_NODE_NOT_MADE;
  if (!TreeDepth::bFitsBelow(at->poGetParent(), TreeDepth::uLevelsBelow(*node))) return E_NODE_NOT_MADE;
  // Copying comes after these refusals, so there is no copy to free on those returns.
  IData* moving = copy ? node->poCopy() : node;
  if (moving == nullptr) return E_NODE_NOT_MADE;
  // Anything but the exact text "after", an empty text included, places before the target.
  at->vInsert(moving, place != "after");
  return E_TCP_OK;
}

}  // namespace

eTCP_RESULT eSetDynamicLink(IData* root, const std::string& path, const std::string& link) {
  IData* node = find(root, path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  IData* source = link.empty() ? nullptr : find(root, link);
  if (source == nullptr) {
    node->vResetDynamic();
    return E_TCP_OK;
  }
  const eI_IO_TYPE sourceType = source->eGetIoType();
  // A refusal by role or class leaves the node's present link untouched.
  if (node->eGetIoType() != E_IO_TYPE_LINKABLE_INPUT ||
      (sourceType != E_IO_TYPE_INPUT && sourceType != E_IO_TYPE_RESULT)) {
    return E_TCP_IDATA_EXECUTION;
  }
  if (typeid(*node) == typeid(*source) || both<IDataBasic>(node, source) ||
      both<IDataGeo>(node, source)) {
    node->vSetDynamic(source);
    // The link is read back, so a source the node did not take is reported as a failure.
    return node->bIsDynamic() ? E_TCP_OK : E_TCP_IDATA_EXECUTION;
  }
  return E_TCP_IDATA_EXECUTION;
}

eTCP_RESULT eAddModule(IData* root, const std::string& className, const std::string& description,
                       std::string& newPath) {
  if (root == nullptr) return E_TCP_IDATA_EXECUTION;
  // rfind from position 0 can match at the start only, which makes it a prefix test.
  if (className.rfind("IDataMod", 0) != 0 && className.rfind("IDataDev", 0) != 0) {
    return E_TCP_IDATA_EXECUTION;
  }
  IData* node = IData::poCreateIData(className);
  if (node == nullptr) return E_TCP_IDATA_EXECUTION;
  node->oSetDescription(description);
  root->vAppendChild(node);
  newPath = node->oGetPath();
  return E_TCP_OK;
}

eTCP_RESULT eChangeDescr(IData* root, const std::string& path, const std::string& description,
                         std::string& newPath) {
  IData* node = find(root, path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  node->oSetDescription(description);
  newPath = node->oGetPath();
  return E_TCP_OK;
}

eTCP_RESULT eDeleteNode(IData* root, const std::string& path) {
  IData* node = find(root, path);
  if (node == nullptr || node == root) return E_TCP_IDATA_INVALID_PATH;
  if (bIsCamera(*node)) return E_TCP_IDATA_EXECUTION;
  delete node;
  return E_TCP_OK;
}

eTCP_RESULT eCopyPaste(IData* root, const std::string& path, const std::string& target,
                       const std::string& place) {
  return ePlace(root, path, target, place, true);
}

eTCP_RESULT eMove(IData* root, const std::string& path, const std::string& target,
                  const std::string& place) {
  return ePlace(root, path, target, place, false);
}

eTCP_RESULT eHandleInsertAppend(IData* root, const std::string& path, const std::string& className,
                                const std::vector<uint8_t>& nodeData, std::string& newPath,
                                EnumMsgCmd command) {
  IData* node = find(root, path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  IData* created = nullptr;
  // A class name takes precedence over node data; with neither, nothing is built.
  if (!className.empty()) {
    created = IData::poCreateIData(className);
  } else if (nodeData.empty()) {
    return E_TCP_WRONG_PARAMETER;
  } else {
    Transporter::ProjectDeserializer reader;
    created = reader.loadNodeFromMemory(VectorAdapter(nodeData));
  }
  if (created == nullptr) return E_NODE_NOT_MADE;
  // APPENDCHILD goes one level deeper than the sibling commands, so the depth is measured below
  // the node itself instead of below its parent.
  IData* parent = command == E_CMD_PROJECT_APPENDCHILD ? node : node->poGetParent();
  if (!TreeDepth::bFitsBelow(parent, TreeDepth::uLevelsBelow(*created))) {
    delete created;
    return E_NODE_NOT_MADE;
  }
  switch (command) {
    case E_CMD_PROJECT_APPEND:
      node->vAppend(created);
      break;
    case E_CMD_PROJECT_APPENDCHILD:
      node->vAppendChild(created);
      break;
    case E_CMD_PROJECT_INSERT:
      node->vInsert(created, false);
      break;
    default:
      delete created;
      return E_NODE_NOT_MADE;
  }
  if (created->poGetParent() == nullptr) {  // refused by the tree (the root has no siblings)
    delete created;
    return E_NODE_NOT_MADE;
  }
  newPath = created->oGetPath();
  return E_TCP_OK;
}

// Stores the tail of the data. With size 100, length "80" and headerSize 16 the offset is 20, so
// bytes 20 to 99 are taken; length "90" gives offset 10, inside the header, and is refused.
eTCP_RESULT eSetBinary(IData* root, const std::string& path, const std::string& length,
                       int size, const uint8_t* data, bool release, size_t headerSize) {
  IData* node = find(root, path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  // Stays -1 for an unreadable length, which the range test then refuses.
  long n = -1;
  if (isValidInt(length)) n = std::strtol(length.c_str(), nullptr, 10);
  // A negative length would start the bytes behind the data's end.
  const bool fits = data != nullptr && size > 0 && n >= 0 && n < size &&
                    static_cast<size_t>(size - n) >= headerSize;
  const eTCP_RESULT result = fits ? E_TCP_OK : E_TCP_IDATA_INVALID_PATH;
  // The link is dropped even if the bytes do not fit; without release, a linked node is reported
  // ahead of the size error.
  if (release) {
    node->vResetDynamic();
  } else if (node->bIsDynamic()) {
    return E_TCP_IDATA_EXECUTION;
  }
  auto* binary = dynamic_cast<IDataBinary*>(node);
  if (binary == nullptr) return E_TCP_IDATA_EXECUTION;
  if (fits) binary->vSetBytes(data + (size - n), static_cast<size_t>(n));
  return result;
}
