/*
 * Makes and checks nonces that carry their own issue time and sequence, so that issuing one stores
 * nothing but the advanced counter. A nonce is checked by recomputing its MAC from the stamp it
 * carries, then by its age, and last against the table of request counts. A nonce enters that
 * table at its first use. The counter, the table and the mark of forgotten sequences share one
 * mutex; the key is set in the constructor and then just read.
 */
#include "web/DigestNonces.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kStampBytes = 16;  // issue time and sequence, big-endian
constexpr std::size_t kMacBytes = 16;
// Two digits for each of the 32 bytes: 64 characters, the first 32 of them the stamp.
constexpr std::size_t kNonceHex = 2 * (kStampBytes + kMacBytes);

// Writes eight bytes from the last to the first: 258 ends in the bytes 1 and 2.
void putBigEndian(unsigned char* out, uint64_t value) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

uint64_t getBigEndian(const unsigned char* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | in[i];
  return value;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a terminating zero, hence the extra character that is removed again
  // below.
  std::string out(2 * size + 1, '\0');
  sodium_bin2hex(&out[0], out.size(), bytes, size);
  out.pop_back();
  return out;
}

}  // namespace

DigestNonces::DigestNonces(int64_t lifetimeSeconds, std::size_t liveNonces)
    : m_s64Lifetime(lifetimeSeconds), m_uLiveNonces(liveNonces) {
  // sodium_init gives 1 when the library was already set up, so just a negative result is a
  // failure.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(m_au8Key, sizeof m_au8Key);
}

// Builds the whole nonce, not the tag alone: the stamp in clear, then the first 16 bytes of the
// HMAC over it. Both issue() and use() go through here, so their texts agree for equal stamps.
std::string DigestNonces::mac(uint64_t issued, uint64_t sequence) const {
  unsigned char stamp[kStampBytes];
  putBigEndian(stamp, issued);
  putBigEndian(stamp + 8, sequence);
  unsigned char tag[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, m_au8Key, sizeof m_au8Key);
  crypto_auth_hmacsha256_update(&state, stamp, sizeof stamp);
  crypto_auth_hmacsha256_final(&state, tag);
  return hex(stamp, sizeof stamp) + hex(tag, kMacBytes);
}

std::string DigestNonces::issue(int64_t now) {
  uint64_t sequence;
  {
    // The lock covers the counter alone; the MAC needs no guarded state.
    MutexLock lock(m_oMutex);
    sequence = m_u64NextSequence++;
  }
  return mac(static_cast<uint64_t>(now), sequence);
}

void DigestNonces::forgetUpTo(uint64_t sequence) {
  // The mark never moves back, since lowering it would re-admit nonces already dropped.
  if (sequence > m_u64Forgotten) m_u64Forgotten = sequence;
}

DigestNonces::Use DigestNonces::use(const std::string& nonce, uint32_t nc, int64_t now) {
  unsigned char stamp[kStampBytes];
  std::size_t decoded = 0;
  if (nonce.size() != kNonceHex ||
      sodium_hex2bin(stamp, sizeof stamp, nonce.data(), 2 * kStampBytes, nullptr, &decoded,
                     nullptr) != 0 ||
      decoded != sizeof stamp) {
    return Use::Foreign;
  }
  const uint64_t issued = getBigEndian(stamp);
  const uint64_t sequence = getBigEndian(stamp + 8);
  // Comparing the text also refuses a nonce sent in upper-case digits, which the decoder accepts.
  const std::string expected = mac(issued, sequence);
  // The sizes match; only the comparison must not tell where they differ.
  if (sodium_memcmp(expected.data(), nonce.data(), kNonceHex) != 0) return Use::Foreign;

  const int64_t age = now - static_cast<int64_t>(issued);
  // With a lifetime of 300, a nonce issued at 100 is taken up to 399 and is stale from 400.
  if (age < 0 || age >= m_s64Lifetime) return Use::Stale;

  MutexLock lock(m_oMutex);
  // Expired ones leave the table first; they would be refused anyway.
  while (!m_oLive.empty() && now - m_oLive.begin()->second.issued >= m_s64Lifetime) {
    forgetUpTo(m_oLive.begin()->first);
    m_oLive.erase(m_oLive.begin());
  }
  auto it = m_oLive.find(sequence);
  if (it == m_oLive.end()) {
    // A sequence at or below the mark may have been used and dropped. The table can't tell that
    // from one never used, so both are stale.
    if (sequence <= m_u64Forgotten) return Use::Stale;
    if (m_oLive.size() >= m_uLiveNonces) {
      // The oldest goes; one older than all in use would be it.
      if (sequence < m_oLive.begin()->first) {
        forgetUpTo(sequence);
        return Use::Stale;
      }
      // With 256 live nonces 1 to 256, the first use of 257 drops 1 and sets the mark to 1.
      forgetUpTo(m_oLive.begin()->first);
      m_oLive.erase(m_oLive.begin());
    }
    m_oLive.emplace(sequence, Live{static_cast<int64_t>(issued), nc});
    return Use::Fresh;
  }
  // After a count of 5, another 5 or a late 4 is stale and 6 is fresh; gaps are allowed.
  if (nc <= it->second.lastNc) return Use::Stale;
  it->second.lastNc = nc;
  return Use::Fresh;
}
