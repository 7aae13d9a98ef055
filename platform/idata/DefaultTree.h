#pragma once
// The default tree of every device kind, with known paths a client can address:
//   Module Application                    the root (Run Counter, Project Name, ...)
//   Module Application.Module Evaluation  one value node of each class, geometry
//                                         nodes of each class, "Region Set"
//   Module Application.Device Input       the input device and its image (with
//                                         "Byte Count" and "Grey Level")
//   Module Application.Module Threshold, Module Application.Module Pattern Match
//   Module Application.Module OCR         its "Font" holds the digits 0 to 9
// and, when the spreadsheet library is linked, "Module Spreadsheet".

#include <string>
#include <vector>

class IData;

namespace DefaultTree {

constexpr const char* kEvaluation = "Module Application.Module Evaluation";
constexpr const char* kSpreadsheetClass = "IDataModSpreadSheet";
constexpr const char* kSpreadsheetName = "Module Spreadsheet";
constexpr int kImageWidth = 64;
constexpr int kImageHeight = 48;

// The input device uses the first identifier's device; further identifiers
// get input devices of their own ("Device Input 2", ...).
IData* poBuild(const std::vector<std::string>& identifiers = {});

}  // namespace DefaultTree
