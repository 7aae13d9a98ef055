#pragma once
// The errors of one load or save. A fault that a file can repeat once a node
// is kept the first kKeptPerFault times and then only counted; the count is
// told in one line when the list goes. A file of a million faulty nodes so
// gives a few lines, in memory and in the log. Not thread-safe.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace Transporter {

enum class Fault { kNoClassOrName, kUnknownClass, kContentInPart, kMissingLink, kCount };

class ErrorList {
 public:
  static constexpr std::size_t kKeptPerFault = 5;

  explicit ErrorList(std::vector<std::string>& out) : m_oOut(out) {}
  ~ErrorList();
  ErrorList(const ErrorList&) = delete;
  ErrorList& operator=(const ErrorList&) = delete;

  // An error that comes once.
  void add(std::string text) { m_oOut.push_back(std::move(text)); }
  // An error of a fault that can repeat.
  void add(Fault fault, std::string text);
  bool empty() const { return m_oOut.empty(); }

 private:
  std::vector<std::string>& m_oOut;
  std::array<std::size_t, static_cast<std::size_t>(Fault::kCount)> m_aSeen{};
};

}  // namespace Transporter
