/*
 * Keeps a string that is its own text form, so readers of oValueAsText get the value unaltered.
 */
#pragma once

#include <string>

#include "platform/idata/IDataBasic.h"

class IDataBasicString : public IDataBasic {
 public:
  explicit IDataBasicString(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                            const std::string& value = std::string())
      : IDataBasic(description, ioType), m_oValue(value) {}

  const std::string& value() const { return m_oValue; }
  /* Virtual so that a derived class can act on or filter new text; vCopyValueFrom writes the
     member directly and bypasses it. */
  virtual void assign(const std::string& text) { m_oValue = text; }

  std::string oValueAsText() const override { return m_oValue; }
  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataBasicString*>(&source)) m_oValue = s->m_oValue;
  }

 private:
  std::string m_oValue;
};
