/*
 * Holds a bool and a separate text; the value serves both as the data and as the verdict read
 * through bInRange.
 */
#pragma once

#include <string>

#include "platform/idata/IDataBasic.h"

// A bool value with a text beside it; a result reports its value as in range.
class IDataBasicBool : public IDataBasic {
 public:
  explicit IDataBasicBool(const std::string& description, eI_IO_TYPE ioType = E_IO_TYPE_INPUT,
                          bool value = false)
      : IDataBasic(description, ioType), m_bValue(value) {}

  bool value() const { return m_bValue; }
  void setValue(bool value) { m_bValue = value; }
  const std::string& text() const { return m_oText; }
  void setText(const std::string& text) { m_oText = text; }

  // A false value counts as out of range whatever the access type, so an input holding false
  // reports it too.
  bool bInRange() const override { return m_bValue; }
  std::string oValueAsText() const override { return m_bValue ? "1" : "0"; }
  // A source of another class leaves both value and text unchanged.
  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataBasicBool*>(&source)) {
      m_bValue = s->m_bValue;
      m_oText = s->m_oText;
    }
  }

 private:
  bool m_bValue;
  std::string m_oText;
};
