#include "environment/ServicePassword.h"

#include <cstddef>

#ifndef OMBREL_DEFAULT_SERVICE_PASSWORD
#define OMBREL_DEFAULT_SERVICE_PASSWORD "brixtun5871"
#endif

namespace {

// Walks the whole of both texts whatever they hold; only the lengths may show.
bool bEqualInConstantTime(const std::string& a, const std::string& b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  // Read through a volatile so the loop is not cut short.
  volatile unsigned char result = diff;
  return result == 0;
}

}  // namespace

bool bIsServicePassword(const std::string& given) {
  static const std::string kPassword = OMBREL_DEFAULT_SERVICE_PASSWORD;
  return !kPassword.empty() && bEqualInConstantTime(given, kPassword);
}
