#include "platform/serializer/TreeReader.h"

#include <expat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Element.h"
#include "platform/serializer/TreeBuilder.h"

namespace Transporter {

namespace {

// The format from which texts are escaped and the file is streamed.
constexpr int kStreamedFormat = 2;
// Bytes handed to the parser at a time.
constexpr std::size_t kChunk = 1 << 20;
// Node elements between two looks at the stop check.
constexpr unsigned kNodesPerCheck = 4096;
const char* const kStopped = "tree.xml: load stopped";
// Elements nested in one node's content; the content itself needs two.
constexpr std::size_t kMaxContentLevels = 8;

std::string noTree() { return "tree.xml holds no tree"; }
std::string tooDeep() {
  return "tree.xml: nodes nested deeper than " + std::to_string(TreeDepth::kMaxLevels) + " levels";
}

// Each open node element is held with its attributes and the content
// elements read so far; a node's element goes once its end tag is read.
class StreamReader {
 public:
  StreamReader(std::vector<std::string>& errors, const StopCheck& stop) : m_oErrors(errors), m_oStop(stop) {}

  // False when the file is not of the streamed format and nothing was built.
  bool read(const char* text, std::size_t size, IData*& tree) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
      m_oErrors.push_back("tree.xml: no parser");
      return true;
    }
    m_poParser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &StreamReader::onStart, &StreamReader::onEnd);
    XML_SetCharacterDataHandler(parser, &StreamReader::onText);
    bool failed = false;
    std::size_t done = 0;
    do {
      const std::size_t n = std::min(kChunk, size - done);
      const bool last = done + n == size;
      if (XML_Parse(parser, text + done, static_cast<int>(n), last) != XML_STATUS_OK) {
        failed = true;
        break;
      }
      done += n;
    } while (done < size);
    if (failed && !m_bOldFormat && m_sError.empty()) {
      m_sError = std::string("tree.xml: ") + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    if (m_bOldFormat) return false;
    if (!m_sError.empty()) {
      m_oErrors.push_back(m_sError);
      return true;
    }
    if (!m_bSawTop) {
      m_oErrors.push_back(noTree());
      return true;
    }
    tree = m_poBuilder->finish();
    return true;
  }

 private:
  enum class Kind { Node, Content };
  struct Open {
    Kind kind;
    // A node's element is held here; a content element is held by the
    // element it is in, which takes no other child while this one is open.
    std::unique_ptr<Element> node;
    Element* element;
    std::string text;
  };

  static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<StreamReader*>(self)->start(name, attributes);
  }
  static void onEnd(void* self, const XML_Char*) { static_cast<StreamReader*>(self)->end(); }
  static void onText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<StreamReader*>(self);
    if (reader->m_iSkip == 0 && !reader->m_oOpen.empty() && reader->m_oOpen.back().kind == Kind::Content) {
      reader->m_oOpen.back().text.append(text, static_cast<std::size_t>(length));
    }
  }

  static void vTakeAttributes(Element& e, const XML_Char** attributes) {
    for (int i = 0; attributes[i]; i += 2) e.vAppendAttribute(attributes[i], attributes[i + 1]);
  }

  void start(const char* name, const XML_Char** attributes) {
    if (m_iSkip > 0) {
      ++m_iSkip;
      return;
    }
    if (!m_bInTree) {
      // The root element; anything but a tree holds none.
      if (std::strcmp(name, "tree") != 0) {
        fail(noTree());
        return;
      }
      int format = 1;
      for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(attributes[i], "format") == 0) format = std::atoi(attributes[i + 1]);
      }
      if (format < kStreamedFormat) {
        m_bOldFormat = true;
        XML_StopParser(m_poParser, XML_FALSE);
        return;
      }
      m_bInTree = true;
      m_poBuilder = std::make_unique<TreeBuilder>(TextForm{true}, m_oErrors);
      return;
    }
    const bool isNode = std::strcmp(name, "node") == 0;
    if (isNode && ++m_uNodes % kNodesPerCheck == 0 && m_oStop && m_oStop()) {
      fail(kStopped);
      return;
    }
    if (m_oOpen.empty()) {
      // Only the first node below the tree is read.
      if (!isNode || m_bSawTop) {
        m_iSkip = 1;
        return;
      }
      m_bSawTop = true;
    }
    if (m_oOpen.empty() || (isNode && m_oOpen.back().kind == Kind::Node)) {
      if (m_uNodeLevels == TreeDepth::kMaxLevels) {
        fail(tooDeep());
        return;
      }
      auto e = std::make_unique<Element>(name);
      vTakeAttributes(*e, attributes);
      if (!m_poBuilder->open(*e)) {
        m_iSkip = 1;
        return;
      }
      // The children a class makes of its own count as levels too.
      if (m_uNodeLevels + m_poBuilder->uLevelsOfLast() > TreeDepth::kMaxLevels) {
        fail(tooDeep());
        return;
      }
      Element* held = e.get();
      m_oOpen.push_back({Kind::Node, std::move(e), held, {}});
      ++m_uNodeLevels;
      return;
    }
    // A content element is destroyed recursively with its node's.
    if (m_uContentLevels == kMaxContentLevels) {
      fail("tree.xml: content nested deeper than " + std::to_string(kMaxContentLevels) + " levels");
      return;
    }
    Element& e = m_oOpen.back().element->appendChild(name);
    vTakeAttributes(e, attributes);
    m_oOpen.push_back({Kind::Content, nullptr, &e, {}});
    ++m_uContentLevels;
  }

  void end() {
    if (m_iSkip > 0) {
      --m_iSkip;
      return;
    }
    if (m_oOpen.empty()) return;  // the tree's own end
    Open open = std::move(m_oOpen.back());
    m_oOpen.pop_back();
    if (open.kind == Kind::Content) {
      --m_uContentLevels;
      open.element->vSetText(std::move(open.text));
      return;
    }
    --m_uNodeLevels;
    m_poBuilder->close(*open.element);
  }

  void fail(const std::string& error) {
    if (m_sError.empty()) m_sError = error;
    XML_StopParser(m_poParser, XML_FALSE);
  }

  std::vector<std::string>& m_oErrors;
  const StopCheck& m_oStop;
  unsigned m_uNodes = 0;
  XML_Parser m_poParser = nullptr;
  std::unique_ptr<TreeBuilder> m_poBuilder;
  std::vector<Open> m_oOpen;
  // Node elements in m_oOpen, and content elements at its end.
  std::size_t m_uNodeLevels = 0;
  std::size_t m_uContentLevels = 0;
  int m_iSkip = 0;  // depth inside an element left out
  bool m_bInTree = false;
  bool m_bSawTop = false;
  bool m_bOldFormat = false;
  std::string m_sError;
};

// tinyxml2 holds a document to a depth far below the tree's bound.
void readWhole(const tinyxml2::XMLElement& e, TreeBuilder& builder) {
  const Element element = Element::fromXml(e, "node");
  if (!builder.open(element)) return;
  for (const auto* child = e.FirstChildElement("node"); child; child = child->NextSiblingElement("node")) {
    readWhole(*child, builder);
  }
  builder.close(element);
}

// The first format: unescaped texts, whose line ends only this reader keeps
// as they were read before.
IData* readOldFormat(const char* text, std::size_t size, std::vector<std::string>& errors) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
    errors.push_back(std::string("tree.xml: ") + document.ErrorStr());
    return nullptr;
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement("tree");
  const tinyxml2::XMLElement* top = root ? root->FirstChildElement("node") : nullptr;
  if (!top) {
    errors.push_back(noTree());
    return nullptr;
  }
  TreeBuilder builder(TextForm{false}, errors);
  readWhole(*top, builder);
  return builder.finish();
}

}  // namespace

IData* poReadTree(const char* text, std::size_t size, std::vector<std::string>& errors,
                  const StopCheck& stop) {
  IData* tree = nullptr;
  StreamReader reader(errors, stop);
  if (reader.read(text, size, tree)) return tree;
  return readOldFormat(text, size, errors);
}

}  // namespace Transporter
