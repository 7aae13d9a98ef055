/*
 * Decides whether a firmware archive was signed with the holder's key, and words the result for a
 * log. The check goes from the key to the signature file to the archive and returns at the first
 * step that fails, so the large archive is read only once key and signature have the right form.
 * Both hex inputs go through the same strict decoder.
 */
#include "commands/FirmwareSignature.h"

#include <sodium.h>

#include <cstdint>
#include <vector>

#include "utils/FileSystem.h"

namespace {

// Far above any archive of the device, low enough to read it at once.
constexpr std::size_t kMaxArchiveBytes = 512u << 20;
// Leaves ample room for 128 hex digits and their line end, while a wrong file is not read at
// length.
constexpr std::size_t kMaxSignatureFileBytes = 1024;

// Trailing blanks and line ends are dropped first, so 64 digits and a newline still give a 32-byte
// key. A blank inside the text fails, as the decoder is given no characters to ignore.
bool bFromHex(const std::string& text, std::vector<unsigned char>& bytes, std::size_t size) {
  std::string hex = text;
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) {
    hex.pop_back();
  }
  bytes.assign(size, 0);
  size_t used = 0;
  return hex.size() == 2 * size &&
         sodium_hex2bin(bytes.data(), size, hex.data(), hex.size(), nullptr, &used, nullptr) == 0 &&
         used == size;
}

}  // namespace

FirmwareSignature eCheckFirmwareSignature(const std::string& archive, const std::string& signature,
                                          const std::string& publicKeyHex) {
  if (publicKeyHex.empty()) return FirmwareSignature::NoKey;
  // libsodium returns 1 when it is already initialised, so only a negative value is a failure.
  if (sodium_init() < 0) return FirmwareSignature::Invalid;
  std::vector<unsigned char> key;
  if (!bFromHex(publicKeyHex, key, crypto_sign_PUBLICKEYBYTES)) return FirmwareSignature::BadKey;

  std::vector<uint8_t> sigFile;
  if (FileSystem::readRegularFile(signature, sigFile, kMaxSignatureFileBytes) !=
      FileSystem::ReadResult::Read) {
    return FirmwareSignature::Unreadable;
  }
  std::vector<unsigned char> sig;
  // The length tells the two forms apart: 64 bytes are taken as the raw signature, since a hex one
  // needs 128 digits.
  if (sigFile.size() == crypto_sign_BYTES) {
    sig.assign(sigFile.begin(), sigFile.end());
  } else if (!bFromHex(std::string(sigFile.begin(), sigFile.end()), sig, crypto_sign_BYTES)) {
    return FirmwareSignature::Invalid;
  }

  std::vector<uint8_t> bytes;
  if (FileSystem::readRegularFile(archive, bytes, kMaxArchiveBytes) !=
      FileSystem::ReadResult::Read) {
    return FirmwareSignature::Unreadable;
  }
  const int rc = crypto_sign_verify_detached(sig.data(), bytes.data(), bytes.size(), key.data());
  return rc == 0 ? FirmwareSignature::Valid : FirmwareSignature::Invalid;
}

const char* toString(FirmwareSignature result) {
  switch (result) {
    case FirmwareSignature::Valid:
      return "valid";
    case FirmwareSignature::NoKey:
      return "no firmware key is set (fw-pubkey)";
    case FirmwareSignature::BadKey:
      return "the firmware key (fw-pubkey) is not 64 hex digits";
    case FirmwareSignature::Unreadable:
      return "archive or signature could not be read";
    case FirmwareSignature::Invalid:
      return "the signature does not verify";
  }
  return "unknown";
}
