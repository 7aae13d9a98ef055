#include "platform/serializer/TreeReader.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/idata/TreeDepth.h"
#include "platform/serializer/Element.h"
#include "platform/serializer/ErrorList.h"
#include "platform/serializer/FirstFormat.h"
#include "platform/serializer/FormatRules.h"
#include "platform/serializer/TreeBuilder.h"

namespace Transporter {

namespace {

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

// Each open node element is kept with its attributes and the content
// elements read so far; a node's element goes once its end tag is read.
class StreamReader {
 public:
  StreamReader(ErrorList& errors, const StopCheck& stop, const FormatRules& format)
      : m_oErrors(errors), m_oStop(stop), m_stFormat(format) {}

  enum class Outcome {
    Read,         // the tree, or errors in the list
    OtherFormat,  // the <tree> is of another format; nothing was built
    NoTreeTag,    // failed before a <tree>, with error(); nothing was built
  };

  Outcome read(const char* text, std::size_t size, IData*& tree) {
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (m_stFormat.has(kByteOrderMarkPassed) && size >= 3 && std::memcmp(text, kByteOrderMark, 3) == 0) {
      text += 3;
      size -= 3;
    }
    XML_Parser parser = XML_ParserCreate(m_stFormat.encoding);
    if (!parser) {
      m_oErrors.add("tree.xml: no parser");
      return Outcome::Read;
    }
    m_poParser = parser;
    m_pText = text;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &StreamReader::onStart, &StreamReader::onEnd);
    XML_SetCharacterDataHandler(parser, &StreamReader::onText);
    if (m_stFormat.encodingHandler) XML_SetUnknownEncodingHandler(parser, m_stFormat.encodingHandler, nullptr);
    if (m_stFormat.has(kFirstRunOfText)) {
      XML_SetCommentHandler(parser, [](void* self, const XML_Char*) { static_cast<StreamReader*>(self)->markup(); });
      XML_SetProcessingInstructionHandler(
          parser, [](void* self, const XML_Char*, const XML_Char*) { static_cast<StreamReader*>(self)->markup(); });
      XML_SetCdataSectionHandler(parser, &StreamReader::onCdata, &StreamReader::onCdataEnd);
    }
    if (m_stFormat.has(kDeclaredEntitiesKept)) XML_SetDefaultHandler(parser, &StreamReader::onDefault);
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
    if (failed && !m_bOtherFormat && !m_bTreeEnded && m_sError.empty()) {
      m_sError = std::string("tree.xml: ") + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    if (m_bOtherFormat) return Outcome::OtherFormat;
    if (!m_bInTree && !m_sError.empty()) return Outcome::NoTreeTag;
    if (!m_sError.empty()) {
      m_oErrors.add(m_sError);
      return Outcome::Read;
    }
    if (!m_bSawTop) {
      m_oErrors.add(noTree());
      return Outcome::Read;
    }
    tree = m_poBuilder->finish();
    return Outcome::Read;
  }

  const std::string& error() const { return m_sError; }

 private:
  enum class Kind { Node, Content };
  struct Open {
    Kind kind;
    // A node's element is owned here; a content element is owned by the
    // element it is in, which takes no other child while this one is open.
    std::unique_ptr<Element> node;
    Element* element;
    std::string text;
    // First format: the text is the first run of it, CDATA a run of its own.
    bool textDone = false;
    bool cdata = false;
  };

  static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<StreamReader*>(self)->start(name, attributes);
  }
  static void onEnd(void* self, const XML_Char*) { static_cast<StreamReader*>(self)->end(); }
  static void onText(void* self, const XML_Char* text, int length) {
    if (Open* open = static_cast<StreamReader*>(self)->textOpen()) {
      open->text.append(text, static_cast<std::size_t>(length));
    }
  }
  static void onCdata(void* self) {
    auto* reader = static_cast<StreamReader*>(self);
    reader->markup();
    if (Open* open = reader->textOpen()) open->cdata = true;
  }
  static void onCdataEnd(void* self) { static_cast<StreamReader*>(self)->markup(); }
  static void onDefault(void* self, const XML_Char* text, int length) {
    if (length > 0 && text[0] == '&') onText(self, text, length);
  }

  // The content element whose text is still being read, or null.
  Open* textOpen() {
    if (m_iSkip > 0 || m_oOpen.empty()) return nullptr;
    Open& open = m_oOpen.back();
    return open.kind == Kind::Content && !open.textDone ? &open : nullptr;
  }

  // Markup in a content element ends the run of text before it, one of
  // blanks only being no text.
  void markup() {
    Open* open = m_stFormat.has(kFirstRunOfText) ? textOpen() : nullptr;
    if (open == nullptr) return;
    const bool blank = open->text.find_first_not_of(" \t\n\r") == std::string::npos;
    if (open->cdata || !blank) {
      open->textDone = true;
    } else {
      open->text.clear();
    }
  }

  void vTakeAttributes(Element& e, const XML_Char** attributes) {
    const int bytes = m_stFormat.has(kValuesFromTag) ? XML_GetCurrentByteCount(m_poParser) : 0;
    if (bytes > 0) {
      FirstFormat::vTakeAttributes(e, m_pText + XML_GetCurrentByteIndex(m_poParser),
                                   static_cast<std::size_t>(bytes));
      return;
    }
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
      if (!m_stFormat.bTakes(format)) {
        m_bOtherFormat = true;
        XML_StopParser(m_poParser, XML_FALSE);
        return;
      }
      m_bInTree = true;
      m_poBuilder = std::make_unique<TreeBuilder>(TextForm{!m_stFormat.has(kTextsAsStored)}, m_oErrors);
      return;
    }
    markup();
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
      Element* const element = e.get();
      m_oOpen.push_back({Kind::Node, std::move(e), element, {}});
      ++m_uNodeLevels;
      return;
    }
    // A content element is destroyed recursively with its node's. No class
    // reads content that deep.
    if (m_uContentLevels == kMaxContentLevels) {
      if (m_stFormat.has(kDeepContentPassed)) {
        m_iSkip = 1;
      } else {
        fail("tree.xml: content nested deeper than " + std::to_string(kMaxContentLevels) + " levels");
      }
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
    if (m_oOpen.empty()) {
      // The tree's own end.
      if (m_stFormat.has(kEndsAtTreeEnd)) {
        m_bTreeEnded = true;
        XML_StopParser(m_poParser, XML_FALSE);
      }
      return;
    }
    markup();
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

  ErrorList& m_oErrors;
  const StopCheck& m_oStop;
  const FormatRules& m_stFormat;
  const char* m_pText = nullptr;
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
  bool m_bOtherFormat = false;
  bool m_bTreeEnded = false;
  std::string m_sError;
};

}  // namespace

IData* poReadTree(const char* text, std::size_t size, std::vector<std::string>& errors,
                  const StopCheck& stop) {
  ErrorList list(errors);
  IData* tree = nullptr;
  // What comes before the <tree> tag does not tell the format: a file the
  // streamed reader refuses there (a first-format comment in Latin-1) may be
  // read by another. The first such error is the file's, when none reads it.
  std::string beforeTree;
  for (const FormatRules& format : kFormats) {
    StreamReader reader(list, stop, format);
    const StreamReader::Outcome outcome = reader.read(text, size, tree);
    if (outcome == StreamReader::Outcome::Read) return tree;
    if (outcome == StreamReader::Outcome::NoTreeTag && beforeTree.empty()) beforeTree = reader.error();
  }
  if (!beforeTree.empty()) list.add(beforeTree);
  return tree;
}

}  // namespace Transporter
