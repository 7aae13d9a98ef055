/*
 * Caps repeated faults by kind and, on destruction, appends one count line for each kind that
 * passed the cap; the output vector must outlive the list.
 */
#include "platform/serializer/ErrorList.h"

namespace Transporter {

namespace {

// What the count line says, by fault.
const char* const kFaultTexts[] = {
    "nodes without class or name left out",
    "nodes of an unknown class left out",
    "nodes whose content was left in part",
    "links to a missing node left out",
};
static_assert(sizeof kFaultTexts / sizeof kFaultTexts[0] == static_cast<std::size_t>(Fault::kCount));

}  // namespace

void ErrorList::add(Fault fault, std::string text) {
  if (++m_aSeen[static_cast<std::size_t>(fault)] <= kKeptPerFault) m_oOut.push_back(std::move(text));
}

ErrorList::~ErrorList() {
  for (std::size_t i = 0; i < m_aSeen.size(); ++i) {
    if (m_aSeen[i] <= kKeptPerFault) continue;
    // After 8 faults of one kind, five texts are kept and this line says "3 more".
    m_oOut.push_back(std::to_string(m_aSeen[i] - kKeptPerFault) + " more " + kFaultTexts[i] +
                     ", not listed one by one");
  }
}

}  // namespace Transporter
