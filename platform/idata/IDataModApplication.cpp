/*
 * Builds the named child nodes once in the constructor and finds them again by name on every use,
 * so a removed node yields null or an empty name. A run updates both counters before it passes
 * control to the base class.
 */
#include "platform/idata/IDataModApplication.h"

#include "platform/idata/IDataBasicInt.h"
#include "platform/idata/IDataBasicString.h"

IDataModApplication::IDataModApplication() : IDataMod(kDescription) {
  vAppendChild(new IDataBasicInt(kRunCounterName, E_IO_TYPE_RESULT));
  for (const char* name : {kProjectNameName, kFileNameName, kUserName, kVersionName}) {
    vAppendChild(new IDataBasicString(name));
  }
}

std::string IDataModApplication::oGetName() const {
  IDataBasicString* name = poGetStringNode(kProjectNameName);
  return name != nullptr ? name->value() : std::string();
}

IDataBasicInt* IDataModApplication::poGetRunCounterNode() const {
  return dynamic_cast<IDataBasicInt*>(poGetChildNamed(kRunCounterName));
}

IDataBasicString* IDataModApplication::poGetStringNode(const char* name) const {
  return dynamic_cast<IDataBasicString*>(poGetChildNamed(name));
}

void IDataModApplication::vRun(int mode) {
  // Counted first, so modules run below already see this run's number, even when the counter node
  // is gone.
  ++m_u64RunWord;
  if (IDataBasicInt* counter = poGetRunCounterNode()) {
    // Wraps instead of overflowing.
    counter->setValue(static_cast<int32_t>(static_cast<uint32_t>(counter->value()) + 1u));
  }
  IDataMod::vRun(mode);
}
