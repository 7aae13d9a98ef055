#pragma once
// The server's digest nonces: each one names its issue time and a sequence
// number under a keyed MAC, so that only nonces of this process are taken and
// none after its lifetime. A bounded table keeps the last request count of
// every nonce in use: a count must grow, so a header seen once is not taken
// again. A nonce that dropped out of the table is refused, never re-admitted.
// Safe for any thread.

#include <cstdint>
#include <map>
#include <string>

#include "utils/Mutex.h"

class DigestNonces {
 public:
  static constexpr int64_t kDefaultLifetimeSeconds = 300;
  static constexpr std::size_t kDefaultLiveNonces = 256;

  enum class Use {
    Fresh,   // ours, in its lifetime, and `nc` above every earlier one
    Stale,   // ours, but expired, dropped from the table, or `nc` not above the last
    Foreign  // not made by this process
  };

  // A fresh random key; times are seconds of one steady clock.
  explicit DigestNonces(int64_t lifetimeSeconds = kDefaultLifetimeSeconds,
                        std::size_t liveNonces = kDefaultLiveNonces);

  std::string issue(int64_t now);
  // Records `nc` when the answer is Fresh.
  Use use(const std::string& nonce, uint32_t nc, int64_t now);

 private:
  struct Live {
    int64_t issued;
    uint32_t lastNc;
  };

  std::string mac(uint64_t issued, uint64_t sequence) const;
  void forgetUpTo(uint64_t sequence) REQUIRES(m_oMutex);

  const int64_t m_s64Lifetime;
  const std::size_t m_uLiveNonces;
  unsigned char m_au8Key[32];

  Mutex m_oMutex;
  uint64_t m_u64NextSequence GUARDED_BY(m_oMutex) = 1;
  // Sequences at or below it are no longer tracked: their nonces are refused.
  uint64_t m_u64Forgotten GUARDED_BY(m_oMutex) = 0;
  std::map<uint64_t, Live> m_oLive GUARDED_BY(m_oMutex);
};
