#pragma once
// Reading and setting the values of data-tree nodes from command text. The caller
// holds g_RunMutex; nothing here locks. Results are protocol codes, 0 when done.
//
// Write rule by I/O type: 0 and 1 take values (after their range check) and
// refuse limits; 2 takes limits and refuses values; above 2 takes neither,
// without error. Steps are written for every type.

#include <string>

#include "MessageQueue/TcpResult.h"

class IData;
class IDataBasicBool;
class IDataBasicDouble;
class IDataBasicEnum;
class IDataBasicInt;
class IDataBasicInt64;
class IDataBasicString;

// The value of the node at `path` as text (its effective node's value; "Error"
// for a node in error).
eTCP_RESULT eGetValue(const IData* root, const std::string& path, std::string& text);

// The node path form: limits and step first, then the value; each text only when
// not empty. A linked node is refused unless `release`, which drops the link.
eTCP_RESULT eSetValue(IData* root, const std::string& path, const std::string& value,
                      const std::string& min, const std::string& max, const std::string& step,
                      bool release);

// The typed forms on a node already found: value first, then limits and step.
// A linked node without `release` still takes the texts and reports
// E_TCP_IDATA_EXECUTION.
eTCP_RESULT eSetValue(IDataBasicInt* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release);
eTCP_RESULT eSetValue(IDataBasicInt64* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release);
eTCP_RESULT eSetValue(IDataBasicDouble* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release);
// The value alone; a linked string node is refused unless `release`.
eTCP_RESULT eSetValue(IDataBasicEnum* node, const std::string& value, bool release);
eTCP_RESULT eSetValue(IDataBasicString* node, const std::string& value, bool release);
eTCP_RESULT eSetValue(IDataBasicBool* node, const std::string& value, bool release);

// One double value; with `clamp` the number is first moved into the limits.
eTCP_RESULT eSetDoubleValue(IDataBasicDouble* node, const std::string& text, bool clamp);
// The same, but an empty text is skipped (0).
eTCP_RESULT eCheckAndApplyDoubleValue(IDataBasicDouble* node, const std::string& text, bool clamp);
// The text's number, or the fallback for an empty text; no check.
void vSetDoubleValueWithoutCorrection(IDataBasicDouble* node, const std::string& text,
                                      double fallback);

// "Module Application.Run Counter" below `root` takes the number.
eTCP_RESULT eSetRunCounter(IData* root, const std::string& text);
