#pragma once
// A 64-bit enumeration value with a name for each allowed value.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/idata/IDataBasic.h"

class IDataBasicEnum : public IDataBasic {
 public:
  using Entry = std::pair<int64_t, std::string>;

  IDataBasicEnum(const std::string& description, std::vector<Entry> entries,
                 eI_IO_TYPE ioType = E_IO_TYPE_INPUT);

  int64_t value() const { return m_s64Value; }
  void setValue(int64_t value) { m_s64Value = value; }
  const std::vector<Entry>& entries() const { return m_oEntries; }
  // The names of a saved node; the value stays as it is.
  void vSetEntries(std::vector<Entry> entries) { m_oEntries = std::move(entries); }

  // 0 when `candidate` is one of the entries.
  virtual int eCheckRange(int64_t candidate) const;
  bool bInRange() const override { return eCheckRange(m_s64Value) == 0; }
  // The name of the current value; empty for a value without entry.
  std::string oValueAsText() const override;
  void vCopyValueFrom(const IData& source) override {
    if (const auto* s = dynamic_cast<const IDataBasicEnum*>(&source)) {
      m_oEntries = s->m_oEntries;
      m_s64Value = s->m_s64Value;
    }
  }

 private:
  std::vector<Entry> m_oEntries;
  int64_t m_s64Value;
};
