/*
 * Reads node values as text and writes texts into value nodes, answering with a protocol code. The
 * path form of writing finds the node, stops at a link that is not released and dispatches on the
 * class; a double inside a box is first put to the box's module. The typed forms get the node from
 * the caller, and those for numbers, enums and booleans carry on past a kept link, with the link
 * error as their starting result. In the range setters an input takes values and a result takes
 * limits instead.
 */
#include "evaluation/NodeValues.h"

#include <cstdlib>
#include <sstream>
#include <type_traits>

#include "evaluation/NodeNumberText.h"
#include "platform/idata/IDataBasicBool.h"
#include "platform/idata/IDataBasicDouble.h"
#include "platform/idata/IDataBasicEnum.h"
#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"
#include "platform/idata/IDataGeoShapes.h"
#include "platform/idata/IDataMod.h"
#include "platform/idata/IDataText.h"

namespace {

// Relies on the order of the IO types: the linkable input and the types numbered below it take
// values. Types that are neither this nor a result fall through the setters' branches.
bool takesValues(const IData& node) { return node.eGetIoType() <= E_IO_TYPE_LINKABLE_INPUT; }
bool isResult(const IData& node) { return node.eGetIoType() == E_IO_TYPE_RESULT; }

// The link prologue of the typed setters: a linked node without release goes on
// with E_TCP_IDATA_EXECUTION as its result.
eTCP_RESULT eTypedPrologue(IData& node, bool release) {
  if (release) {
    node.vResetDynamic();
    return E_TCP_OK;
  }
  return node.bIsDynamic() ? E_TCP_IDATA_EXECUTION : E_TCP_OK;
}

// How each number class reads its texts.
template <typename T>
struct Number;
template <>
struct Number<int32_t> {
  static bool valid(const std::string& t) { return isValidInt(t); }
  static int32_t read(const std::string& t) {
    return static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10));
  }
};
template <>
struct Number<int64_t> {
  static bool valid(const std::string& t) { return isValidInt64(t); }
  static int64_t read(const std::string& t) { return std::strtoll(t.c_str(), nullptr, 10); }
};
template <>
struct Number<double> {
  // The float range is tested although a double is read: "0.1" keeps double precision, "1e39" is
  // refused.
  static bool valid(const std::string& t) { return isValidFloat(t); }
  static double read(const std::string& t) { return std::strtod(t.c_str(), nullptr); }
};

// validate's answer: doubles also accept a value moved onto their step grid.
template <typename T>
bool accepts(int answer) {
  // Only the low three bits count: 4 or 12 passes, while 5 or 6 also carries one of the bits that
  // eSetDoubleValue reports as a range error.
  if (std::is_same<T, double>::value) return answer == 0 || (answer & 7) == 4;
  return answer == 0;
}

// Minimum or maximum by the write rule.
template <typename T>
eTCP_RESULT eApplyLimit(IDataBasicRange<T>& node, const std::string& text, bool minimum,
                        eTCP_RESULT result) {
  // An earlier error is handed through: with a bad minimum and a good maximum on a result node,
  // the maximum is set and the minimum's error is still returned.
  if (text.empty()) return result;
  if (!Number<T>::valid(text)) return E_TCP_IDATA_INVALID_VALUE;
  if (takesValues(node)) return E_TCP_ACCESS_DENIED;
  if (isResult(node)) {
    if (minimum) {
      node.setMinimum(Number<T>::read(text));
    } else {
      node.setMaximum(Number<T>::read(text));
    }
  }
  return result;
}

// The node path form on a number node: minimum, maximum, step, then the value.
template <typename T>
eTCP_RESULT eSetRangeByPath(IDataBasicRange<T>& node, const std::string& value,
                            const std::string& min, const std::string& max,
                            const std::string& step) {
  // The step is set before the value, so the value is checked against the new step. A limit or
  // step error does not stop the value: on an input, a minimum together with a valid value writes
  // the value and returns E_TCP_ACCESS_DENIED.
  eTCP_RESULT result = E_TCP_OK;
  result = eApplyLimit(node, min, true, result);
  result = eApplyLimit(node, max, false, result);
  if (!step.empty()) {
    if (Number<T>::valid(step)) {
      node.setStep(Number<T>::read(step));
    } else {
      result = E_TCP_IDATA_INVALID_VALUE;
    }
  }
  if (value.empty()) return result;
  if (!Number<T>::valid(value)) return E_TCP_IDATA_INVALID_VALUE;
  if (takesValues(node)) {
    T corrected{};
    if (!accepts<T>(node.validate(Number<T>::read(value), &corrected))) {
      return E_TCP_IDATA_VALUE_RANGE;
    }
    // validate has to fill `corrected` even when it answers 0, as that is what gets written here.
    node.setValue(corrected);
  } else if (isResult(node)) {
    return E_TCP_ACCESS_DENIED;
  }
  return result;
}

// A box component: the box's module may decide on the new value first. True when
// it did; `result` then holds the answer.
bool bBoxModuleDecides(IDataBasicDouble& node, const std::string& value, eTCP_RESULT& result) {
  if (value.empty() || !takesValues(node)) return false;
  IData* parent = node.poGetParent();
  auto* box = dynamic_cast<IDataGeoBox*>(parent);
  if (box == nullptr && parent != nullptr) box = dynamic_cast<IDataGeoBox*>(parent->poGetParent());
  if (box == nullptr) return false;
  IDataMod* module = box->poGetModule();
  if (module == nullptr) return false;
  const double old = node.value();
  // The module is handed the box alone, so the proposed value has to stand in the node before the
  // call.
  vSetDoubleValueWithoutCorrection(&node, value, old);
  switch (module->eCheckBoxChanged(box)) {
    case IDataMod::kBoxRefused:
      result = E_TCP_IDATA_INVALID_VALUE;
      return true;
    case IDataMod::kBoxToComponents:
      // The old value returns first, so a text that the normal checks refuse leaves the node as it
      // was.
      node.setValue(old);
      return false;
    // The module's acceptance ends the write: no range or step check follows here, and the caller
    // leaves the minimum, maximum and step texts unused.
    default:
      result = E_TCP_OK;
      return true;
  }
}

// An unreadable text is reported ahead of a write to a result. An IO type that is neither input
// nor result answers E_TCP_OK with nothing written.
eTCP_RESULT eSetEnumByPath(IDataBasicEnum& node, const std::string& value) {
  if (value.empty()) return E_TCP_OK;
  if (!isValidInt(value)) return E_TCP_IDATA_INVALID_VALUE;
  if (isResult(node)) return E_TCP_ACCESS_DENIED;
  if (!takesValues(node)) return E_TCP_OK;
  const int64_t number = std::strtol(value.c_str(), nullptr, 10);
  if (node.eCheckRange(number) != 0) return E_TCP_IDATA_VALUE_RANGE;
  node.setValue(number);
  return E_TCP_OK;
}

// An empty text is a value here and empties the string, whereas the number, enum and boolean forms
// take it as no change.
eTCP_RESULT eSetStringByPath(IDataBasicString& node, const std::string& value) {
  if (isResult(node)) return E_TCP_ACCESS_DENIED;
  if (takesValues(node)) node.assign(value);
  return E_TCP_OK;
}

eTCP_RESULT eSetBoolByPath(IDataBasicBool& node, const std::string& value) {
  if (value.empty()) return E_TCP_OK;
  if (!isValidBool(value)) return E_TCP_IDATA_INVALID_VALUE;
  eTCP_RESULT result = E_TCP_OK;
  if (takesValues(node)) {
    node.setValue(getBool(value));
  } else if (isResult(node)) {
    result = E_TCP_ACCESS_DENIED;
  }
  // Runs for a valid text even when the value was refused, so a result node loses its text too.
  node.setText(std::string());
  return result;
}

// The typed form on a number node: value, minimum, maximum, step.
template <typename T>
eTCP_RESULT eSetRangeTyped(IDataBasicRange<T>* node, const std::string& value,
                           const std::string& min, const std::string& max,
                           const std::string& step, bool release, bool (*valid)(const std::string&, T&)) {
  // The value is checked against the old limits and step, since those texts are handled after it,
  // and a later error replaces an earlier one. With value "5" and step "x" on an input that
  // accepts 5, the 5 is written and E_TCP_IDATA_INVALID_VALUE returned.
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  eTCP_RESULT result = eTypedPrologue(*node, release);
  T number{};
  if (!value.empty()) {
    if (!valid(value, number)) {
      result = E_TCP_IDATA_INVALID_VALUE;
    } else if (takesValues(*node)) {
      // No corrected value is asked for, so setValue gets the number as read, even for a double
      // that is off the step grid.
      if (accepts<T>(node->validate(number, nullptr))) {
        node->setValue(number);
      } else {
        result = E_TCP_IDATA_VALUE_RANGE;
      }
    } else if (isResult(*node)) {
      result = E_TCP_ACCESS_DENIED;
    }
  }
  for (bool minimum : {true, false}) {
    const std::string& text = minimum ? min : max;
    if (text.empty()) continue;
    if (!valid(text, number)) {
      result = E_TCP_IDATA_INVALID_VALUE;
    } else if (takesValues(*node)) {
      result = E_TCP_ACCESS_DENIED;
    } else if (isResult(*node)) {
      minimum ? node->setMinimum(number) : node->setMaximum(number);
    }
  }
  if (!step.empty()) {
    if (!valid(step, number)) return E_TCP_IDATA_INVALID_VALUE;
    node->setStep(number);
  }
  return result;
}

template <typename T>
bool validWithRead(const std::string& text, T& number) {
  if (!Number<T>::valid(text)) return false;
  number = Number<T>::read(text);
  return true;
}

// The cast is unchecked, so the caller must have found the class by dynamic_cast. The stream's
// default format gives doubles six significant digits: 1234.5678 becomes 1234.57.
template <typename T>
void write(std::ostringstream& out, const IData& node) {
  out << static_cast<const T&>(node).value();
}

}  // namespace

eTCP_RESULT eGetValue(const IData* root, const std::string& path, std::string& text) {
  if (root == nullptr) return E_TCP_IDATA_NO_DATA;
  const IData* node = const_cast<IData*>(root)->poGetIDataByPath(path);
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  if (node->s32GetState() == IData::kStateError) {
    text = "Error";
    return E_TCP_OK;
  }
  // The value is taken from the node that oGetDynamic returns, whereas the error state above is
  // the addressed node's own.
  const IData* source = node->oGetDynamic(false);
  std::ostringstream out;
  if (dynamic_cast<const IDataBasicInt*>(source)) {
    write<IDataBasicInt>(out, *source);
  } else if (dynamic_cast<const IDataBasicInt64*>(source)) {
    write<IDataBasicInt64>(out, *source);
  } else if (const auto* e = dynamic_cast<const IDataBasicEnum*>(source)) {
    out << e->value() << "=" << e->oValueAsText();
  } else if (dynamic_cast<const IDataBasicDouble*>(source)) {
    write<IDataBasicDouble>(out, *source);
  } else if (const auto* s = dynamic_cast<const IDataBasicString*>(source)) {
    out << s->value();
  } else if (const auto* b = dynamic_cast<const IDataBasicBool*>(source)) {
    out << (b->value() ? "true" : "false");
  } else {
    return E_TCP_IDATA_EXECUTION;
  }
  text = out.str();
  return E_TCP_OK;
}

eTCP_RESULT eSetValue(IData* root, const std::string& path, const std::string& value,
                      const std::string& min, const std::string& max, const std::string& step,
                      bool release) {
  IData* node = root != nullptr ? root->poGetIDataByPath(path) : nullptr;
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  // Releasing comes before the class or the text is looked at, so the link is gone even when the
  // write is then refused.
  if (release) {
    node->vResetDynamic();
  } else if (node->bIsDynamic()) {
    return E_TCP_IDATA_EXECUTION;
  }
  if (auto* n = dynamic_cast<IDataBasicInt*>(node)) return eSetRangeByPath(*n, value, min, max, step);
  if (auto* n = dynamic_cast<IDataBasicInt64*>(node)) {
    return eSetRangeByPath(*n, value, min, max, step);
  }
  if (auto* n = dynamic_cast<IDataBasicEnum*>(node)) return eSetEnumByPath(*n, value);
  if (auto* n = dynamic_cast<IDataBasicDouble*>(node)) {
    eTCP_RESULT result = E_TCP_OK;
    if (bBoxModuleDecides(*n, value, result)) return result;
    return eSetRangeByPath(*n, value, min, max, step);
  }
  if (auto* n = dynamic_cast<IDataBasicString*>(node)) return eSetStringByPath(*n, value);
  if (auto* n = dynamic_cast<IDataBasicBool*>(node)) return eSetBoolByPath(*n, value);
  return E_TCP_IDATA_EXECUTION;
}

eTCP_RESULT eSetValue(IDataBasicInt* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release) {
  return eSetRangeTyped<int32_t>(node, value, min, max, step, release, validWithRead<int32_t>);
}

eTCP_RESULT eSetValue(IDataBasicInt64* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release) {
  return eSetRangeTyped<int64_t>(node, value, min, max, step, release, validWithRead<int64_t>);
}

// parseDouble accepts the whole double range, so "1e39" can be read here while the path form
// refuses it as text.
eTCP_RESULT eSetValue(IDataBasicDouble* node, const std::string& value, const std::string& min,
                      const std::string& max, const std::string& step, bool release) {
  return eSetRangeTyped<double>(node, value, min, max, step, release, parseDouble);
}

eTCP_RESULT eSetValue(IDataBasicEnum* node, const std::string& value, bool release) {
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  // A kept link does not stop the write: a valid number is still set, and the link error is
  // returned unless a later refusal replaces it.
  const eTCP_RESULT result = eTypedPrologue(*node, release);
  if (value.empty()) return result;
  if (!isValidInt(value)) return E_TCP_IDATA_INVALID_VALUE;
  if (!takesValues(*node)) return isResult(*node) ? E_TCP_ACCESS_DENIED : result;
  const int64_t number = std::strtol(value.c_str(), nullptr, 10);
  if (node->eCheckRange(number) != 0) return E_TCP_IDATA_VALUE_RANGE;
  node->setValue(number);
  return result;
}

eTCP_RESULT eSetValue(IDataBasicString* node, const std::string& value, bool release) {
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  // A kept link ends the call here, unlike in the number, enum and boolean forms, so the text is
  // not written.
  if (eTypedPrologue(*node, release) != E_TCP_OK) return E_TCP_IDATA_EXECUTION;
  if (!takesValues(*node)) return isResult(*node) ? E_TCP_ACCESS_DENIED : E_TCP_OK;
  node->assign(value);
  return E_TCP_OK;
}

eTCP_RESULT eSetValue(IDataBasicBool* node, const std::string& value, bool release) {
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  eTCP_RESULT result = eTypedPrologue(*node, release);
  if (value.empty()) return result;
  if (!isValidBool(value)) return E_TCP_IDATA_INVALID_VALUE;
  if (takesValues(*node)) {
    node->setValue(getBool(value));
  } else if (isResult(*node)) {
    result = E_TCP_ACCESS_DENIED;
  }
  node->setText(std::string());
  return result;
}

eTCP_RESULT eSetDoubleValue(IDataBasicDouble* node, const std::string& text, bool clamp) {
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  if (isResult(*node)) return E_TCP_ACCESS_DENIED;
  if (!isValidFloat(text)) return E_TCP_IDATA_INVALID_VALUE;
  double number = std::strtod(text.c_str(), nullptr);
  if (clamp) {
    // Clamping applies the minimum first and the maximum last, so the maximum wins if the two
    // cross. With limits 0 and 10, "12.5" becomes 10; without clamp, validate judges 12.5 itself.
    const double a = number <= node->minimum() ? node->minimum() : number;
    number = node->maximum() >= a ? a : node->maximum();
  }
  double corrected = number;
  const int answer = node->validate(number, &corrected);
  if ((answer & 3) != 0) return E_TCP_IDATA_VALUE_RANGE;
  node->setValue((answer & 4) != 0 ? corrected : number);
  return E_TCP_OK;
}

eTCP_RESULT eCheckAndApplyDoubleValue(IDataBasicDouble* node, const std::string& text, bool clamp) {
  if (text.empty()) return E_TCP_OK;
  return eSetDoubleValue(node, text, clamp);
}

// No text check, limit or step is applied here; bBoxModuleDecides uses this to put a proposal into
// the node before the module judges it.
void vSetDoubleValueWithoutCorrection(IDataBasicDouble* node, const std::string& text,
                                      double fallback) {
  if (node == nullptr) return;
  node->setValue(text.empty() ? fallback : std::strtod(text.c_str(), nullptr));
}

// The counter is looked up by a fixed path, and a tree without that node answers
// E_TCP_IDATA_INVALID_PATH. Neither link nor IO type is looked at, unlike in eSetValue.
eTCP_RESULT eSetRunCounter(IData* root, const std::string& text) {
  IData* node = root != nullptr ? root->poGetIDataByPath("Module Application.Run Counter") : nullptr;
  if (node == nullptr) return E_TCP_IDATA_INVALID_PATH;
  auto* counter = dynamic_cast<IDataBasicInt*>(node);
  if (counter == nullptr) return E_TCP_IDATA_EXECUTION;
  if (text.empty()) return E_TCP_OK;
  if (!isValidInt(text)) return E_TCP_IDATA_INVALID_VALUE;
  const int32_t number = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  if (counter->validate(number) != 0) return E_TCP_IDATA_VALUE_RANGE;
  counter->setValue(number);
  return E_TCP_OK;
}
