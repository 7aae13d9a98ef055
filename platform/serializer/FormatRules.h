#pragma once
// How each format of "tree.xml" is read. The streamed format is plain XML; the
// first format keeps what its first reader (tinyxml2) took, and each way it
// differs is one named rule in its row, so that a difference found later is
// one more rule, not a search through the reader.

#include <expat.h>

namespace Transporter {

enum ReadRule : unsigned {
  // Texts stand as they were, not escaped (TextEscape.h).
  kTextsAsStored = 1u << 0,
  // Attribute values are taken from the bytes of their start tag
  // (FirstFormat.h): line ends, control bytes, bytes of no encoding.
  kValuesFromTag = 1u << 1,
  // A UTF-8 byte-order mark before the document is passed over, as the
  // encoding of one byte a character would read it as text.
  kByteOrderMarkPassed = 1u << 2,
  // A content element's text is its first run: markup ends it.
  kFirstRunOfText = 1u << 3,
  // Entities the file declares stay unexpanded.
  kDeclaredEntitiesKept = 1u << 4,
  // Content elements nested past the bound are passed over, not refused.
  kDeepContentPassed = 1u << 5,
  // Nothing after the tree's end tag is read.
  kEndsAtTreeEnd = 1u << 6,
};

struct FormatRules {
  // The `format` attributes of a <tree> of this format; none reads as 1.
  int lowest;
  int highest;
  // The encoding expat is made for, with its handler when expat does not know it.
  const char* encoding;
  XML_UnknownEncodingHandler encodingHandler;
  unsigned rules;

  bool bTakes(int format) const { return format >= lowest && format <= highest; }
  bool has(ReadRule rule) const { return (rules & rule) != 0; }
};

// In the order a file is tried: the streamed format, then the first.
extern const FormatRules kFormats[2];

}  // namespace Transporter
