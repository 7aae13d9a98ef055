#include "utils/Log.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "utils/Mutex.h"

namespace Debug {
namespace {

// One lock for every Log, so lines of two logs never interleave.
Mutex& logMutex() {
  static Mutex m;
  return m;
}

// syslog keeps the pointer given to openlog(), so the identity must outlive
// every Log. Interned texts are never freed (not even at exit).
struct Identities {
  Mutex mutex;
  std::set<std::string> pool GUARDED_BY(mutex);
};

const char* internIdentity(const char* identity) {
  static auto* identities = new Identities;
  MutexLock lock(identities->mutex);
  return identities->pool.insert(identity).first->c_str();
}

}  // namespace

Log::Log(const std::string& identity, int facility) : facility_(facility) {
  size_t n = identity.copy(identity_, kMaxIdentity);
  identity_[n] = '\0';
  openlog(internIdentity(identity_), LOG_PID, facility_);
}

Log::~Log() = default;

int Log::overflow(int c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    sync();
  } else {
    text_.push_back(traits_type::to_char_type(c));
  }
  return c;
}

int Log::sync() {
  MutexLock lock(logMutex());
  if (!text_.empty()) {
    syslog(priority_, "%s", text_.c_str());
    fwrite(text_.data(), 1, text_.size(), stdout);
    fflush(stdout);
    text_.clear();
    priority_ = kDefaultPriority;
  }
  return 0;
}

std::ostream& operator<<(std::ostream& os, const LogPriority& p) {
  if (auto* log = dynamic_cast<Log*>(os.rdbuf())) log->setPriority(p.priority);
  return os;
}

void persistentTrace(const char*, ...) {}

}  // namespace Debug
