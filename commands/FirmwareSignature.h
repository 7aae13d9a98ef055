#pragma once
// The check that a firmware archive comes from whoever holds the device's
// firmware key: a detached Ed25519 signature (64 bytes, raw or as 128 hex
// digits) in `<archive>.sig`, against the public key of the setting "fw-pubkey"
// (32 bytes as 64 hex digits). docs/firmware-signing.md tells how to sign.

#include <string>

enum class FirmwareSignature {
  Valid,
  NoKey,       // the setting is empty: no archive is accepted
  BadKey,      // the setting is not a key
  Unreadable,  // archive or signature missing, unreadable or too large
  Invalid,     // the signature does not verify
};

FirmwareSignature eCheckFirmwareSignature(const std::string& archive, const std::string& signature,
                                          const std::string& publicKeyHex);
const char* toString(FirmwareSignature result);
