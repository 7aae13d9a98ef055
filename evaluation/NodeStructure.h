#pragma once
// Structure edits of the data tree by path: links, modules, names, deletion,
// copy, move, insertion and binary data. The caller holds g_RunMutex. Results
// are protocol codes, 0 when done; 1 is a copy, move or insertion that could
// not be made.

#include <cstdint>
#include <string>
#include <vector>

#include "MessageQueue/Enums.h"
#include "MessageQueue/TcpResult.h"

class IData;

constexpr eTCP_RESULT E_NODE_NOT_MADE = static_cast<eTCP_RESULT>(1);

// Links the node to the source at `link` (an empty or unknown link path releases
// the node's link). Only a linkable input (type 1) takes a link, from an input
// or a result of the same class, or of the same kind (value or geometry).
eTCP_RESULT eSetDynamicLink(IData* root, const std::string& path, const std::string& link);
// A new module or device ("IDataMod..." or "IDataDev...") as the last child.
eTCP_RESULT eAddModule(IData* root, const std::string& className, const std::string& description,
                       std::string& newPath);
eTCP_RESULT eChangeDescr(IData* root, const std::string& path, const std::string& description,
                         std::string& newPath);
// The root itself and cameras are not deleted.
eTCP_RESULT eDeleteNode(IData* root, const std::string& path);
// The node (a copy of it) goes before the target, or after it for "after".
eTCP_RESULT eCopyPaste(IData* root, const std::string& path, const std::string& target,
                       const std::string& place);
eTCP_RESULT eMove(IData* root, const std::string& path, const std::string& target,
                  const std::string& place);
// A new node of the class (or read from the node data) placed by the command:
// INSERT after the node, APPEND as its next sibling, APPENDCHILD as its last child.
eTCP_RESULT eHandleInsertAppend(IData* root, const std::string& path, const std::string& className,
                                const std::vector<uint8_t>& nodeData, std::string& newPath,
                                EnumMsgCmd command);
// The last n bytes of `data` (n from the length text) become the binary node's
// bytes; n must lie in 0 .. size - 1, since the data starts with the header, and
// the bytes must not reach into its first `headerSize` bytes.
eTCP_RESULT eSetBinary(IData* root, const std::string& path, const std::string& length,
                       int size, const uint8_t* data, bool release, size_t headerSize = 0);
