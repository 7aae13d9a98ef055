/*
 * Looks values up in the entry list from front to back, so the first of duplicate entries supplies
 * the name.
 */
#include "platform/idata/IDataBasicEnum.h"

// The value starts as the first entry's, or 0 for an empty list, which eCheckRange then refuses.
IDataBasicEnum::IDataBasicEnum(const std::string& description, std::vector<Entry> entries,
                               eI_IO_TYPE ioType)
    : IDataBasic(description, ioType),
      m_oEntries(std::move(entries)),
      m_s64Value(m_oEntries.empty() ? 0 : m_oEntries.front().first) {}

int IDataBasicEnum::eCheckRange(int64_t candidate) const {
  for (const Entry& entry : m_oEntries) {
    if (entry.first == candidate) return 0;
  }
  return 1;
}

std::string IDataBasicEnum::oValueAsText() const {
  for (const Entry& entry : m_oEntries) {
    if (entry.first == m_s64Value) return entry.second;
  }
  return std::string();
}
