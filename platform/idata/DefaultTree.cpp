/*
 * Builds the starting tree: the application root, an evaluation module with sample value and
 * geometry nodes, the input devices, then the threshold, pattern match and OCR modules. poBuild()
 * makes the root and appends what the helpers return, each helper having filled its own subtree
 * first. Nodes are made with new and handed to a parent by vAppendChild(); a node's destructor
 * deletes its children, so deleting the returned root frees the whole tree. The order of appending
 * is the order in which later walks meet the nodes.
 */
#include "platform/idata/DefaultTree.h"

#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataBinary.h"
#include "platform/idata/IDataDevInput.h"
#include "platform/idata/IDataGeoPolygon.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataImage.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataModApplication.h"
#include "platform/idata/IDataModOcr.h"
#include "platform/idata/IDataModPatternMatchPointcloud.h"
#include "platform/idata/IDataModThresh.h"
#include "platform/idata/IDataRegionSet.h"

namespace {

// Returns the node as its base class, so that a bounded node can be made and appended in one
// expression.
IData* limited(IDataBasicInt* node, int32_t min, int32_t max) {
  node->setMinimum(min);
  node->setMaximum(max);
  return node;
}

IData* evaluationModule() {
  auto* module = new IDataMod("Module Evaluation");
  module->vAppendChild(limited(new IDataBasicInt("Int", E_IO_TYPE_LINKABLE_INPUT), -1000, 1000));
  module->vAppendChild(new IDataBasicInt("Int Result", E_IO_TYPE_RESULT, 7));
  module->vAppendChild(new IDataBasicInt64("Int64", E_IO_TYPE_LINKABLE_INPUT));
  // limited() takes the integer class, so the double gets its bounds by hand.
  auto* dbl = new IDataBasicDouble("Double", E_IO_TYPE_LINKABLE_INPUT);
  dbl->setMinimum(-1e7);
  dbl->setMaximum(1e7);
  module->vAppendChild(dbl);
  module->vAppendChild(new IDataBasicDouble("Double Result", E_IO_TYPE_RESULT, 2.5));
  module->vAppendChild(new IDataBasicEnum(
      "Enum", {{0, "Off"}, {1, "On"}, {2, "Auto"}}, E_IO_TYPE_LINKABLE_INPUT));
  module->vAppendChild(new IDataBasicString("String", E_IO_TYPE_LINKABLE_INPUT));
  module->vAppendChild(new IDataBasicBool("Bool", E_IO_TYPE_LINKABLE_INPUT));
  module->vAppendChild(new IDataBinary("Binary"));
  module->vAppendChild(new IDataGeoPoint("Point"));
  module->vAppendChild(new IDataGeoLine("Line"));
  module->vAppendChild(new IDataGeoCoordinate("Coordinate"));
  module->vAppendChild(new IDataGeoRectangle("Rectangle"));
  module->vAppendChild(new IDataGeoCircle("Circle"));
  module->vAppendChild(new IDataGeoArc("Arc"));
  module->vAppendChild(new IDataGeoBox("Box"));
  module->vAppendChild(new IDataGeoPolygon("Polygon"));
  module->vAppendChild(new IDataRegionSet("Region Set"));
  return module;
}

// A deterministic BGRA gradient; "Byte Count" holds the channel's byte count and
// the channel's "Size" is linked to it.
IData* inputDevice(const std::string& name, const std::string& identifier) {
  auto* device = new IDataDevInput(name, identifier);
  auto* image = new IDataImage("Image");
  auto* channel = new IDataImageChannel("Channel BGRA", E_IMG_CHANNEL_BGRA,
                                        DefaultTree::kImageWidth, DefaultTree::kImageHeight);
  // The pointer runs on from row to row without padding: four bytes a pixel, 64 * 48 * 4 = 12288
  // bytes in all, which the channel's buffer must hold.
  uint8_t* p = channel->pu8GetImgPointer();
  for (int y = 0; y < DefaultTree::kImageHeight; ++y) {
    for (int x = 0; x < DefaultTree::kImageWidth; ++x, p += 4) {
      // No colour wraps in its byte: the largest values are 63 * 4 = 252, 47 * 5 = 235 and (63 +
      // 47) * 2 = 220.
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x + y) * 2);
      p[3] = 0xFF;
    }
  }
  auto* count = new IDataBasicInt("Byte Count", E_IO_TYPE_INPUT,
                                  static_cast<int32_t>(channel->pixels().size()));
  image->vAppendChild(channel);
  image->vAppendChild(count);
  image->vAppendChild(new IDataBasicInt(IDataDevInput::kGreyLevel, E_IO_TYPE_RESULT));
  // Both nodes know of the link: whichever is destroyed first clears it, so tearing the tree down
  // leaves no dangling source.
  channel->poGetSizeNode()->vSetDynamic(count);
  device->vAppendChild(image);
  return device;
}

// The digits 0 to 9, five by seven pixels, 255 ink on 0.
IData* ocrModule() {
  static const char* const kDigits[10][7] = {
      {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
      {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
      {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
      {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
      {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
      {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
      {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
      {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
      {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
      {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}};
  IDataOcrFont::Glyphs glyphs;
  for (uint32_t digit = 0; digit < 10; ++digit) {
    // Glyphs are filed under the character code, not the digit: 3 goes to '0' + 3 = 51.
    IDataOcrFont::Glyph& glyph = glyphs['0' + digit];
    glyph.width = 5;
    glyph.height = 7;
    for (const char* row : kDigits[digit]) {
      for (int x = 0; x < 5; ++x) glyph.pixels.push_back(row[x] == '#' ? 255 : 0);
    }
  }
  auto* module = new IDataModOcr();
  module->poGetFont()->vSetGlyphs(std::move(glyphs));
  return module;
}

}  // namespace

IData* DefaultTree::poBuild(const std::vector<std::string>& identifiers) {
  auto* root = new IDataModApplication();
  root->vAppendChild(evaluationModule());
  // Without identifiers there is still one input device, with an empty identifier. It stands
  // before the numbered ones, so a search for the first input device finds it.
  root->vAppendChild(inputDevice("Device Input", identifiers.empty() ? std::string() : identifiers[0]));
  for (size_t i = 1; i < identifiers.size(); ++i) {
    // The index counts from 0, the names from 1: identifiers[1] becomes "Device Input 2".
    root->vAppendChild(inputDevice("Device Input " + std::to_string(i + 1), identifiers[i]));
  }
  root->vAppendChild(new IDataModThresh("Module Threshold"));
  root->vAppendChild(new IDataModPatternMatchPointcloud("Module Pattern Match"));
  root->vAppendChild(ocrModule());
  if (IData* sheet = IData::poCreateIData(kSpreadsheetClass)) {
    // The factory gets only the class name; path look-ups match descriptions, so the known name
    // has to be set here.
    sheet->oSetDescription(kSpreadsheetName);
    root->vAppendChild(sheet);
  }
  return root;
}
