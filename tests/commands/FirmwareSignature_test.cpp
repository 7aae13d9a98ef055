/*
 * Checks a detached Ed25519 signature over a firmware archive, with real libsodium keys and real
 * files. The fixture makes a new key pair, a temporary folder, an archive and a valid raw
 * signature before each test. A test then changes the key, the archive or the signature file and
 * looks at the result code.
 */
#include "commands/FirmwareSignature.h"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace fs = boost::filesystem;

class FirmwareSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    folder = fs::temp_directory_path() / fs::unique_path("fwsig-%%%%-%%%%");
    fs::create_directories(folder);
    archive = (folder / "fw.tgz").string();
    write(archive, "firmware bytes");
    writeSignature("firmware bytes", false);
  }
  void TearDown() override { fs::remove_all(folder); }

  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void writeSignature(const std::string& signed_, bool hex) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(signed_.data()),
                         signed_.size(), sk);
    std::string text(reinterpret_cast<char*>(sig), sizeof sig);
    // The hex form ends in a newline, and the check has to accept it like the raw 64 bytes.
    if (hex) text = hexOf(sig, sizeof sig) + "\n";
    write(archive + ".sig", text);
  }
  static std::string hexOf(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex writes two digits per byte and a terminating zero, so the buffer has one char
    // more, which pop_back removes: a 32-byte key gives 64 digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(&out[0], out.size(), bytes, size);
    out.pop_back();
    return out;
  }
  FirmwareSignature check(const std::string& key) {
    return eCheckFirmwareSignature(archive, archive + ".sig", key);
  }
  std::string key() const { return hexOf(pk, sizeof pk); }

  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  fs::path folder;
  std::string archive;
};

TEST_F(FirmwareSignatureTest, ASignatureOfTheArchiveByTheKeyVerifies) {
  EXPECT_EQ(check(key()), FirmwareSignature::Valid);
  writeSignature("firmware bytes", true);
  EXPECT_EQ(check(key()), FirmwareSignature::Valid);
}

TEST_F(FirmwareSignatureTest, EverythingElseIsRefused) {
  EXPECT_EQ(check(""), FirmwareSignature::NoKey);
  EXPECT_EQ(check("abcd"), FirmwareSignature::BadKey);
  // The length is right for a 32-byte key, so only the digits are wrong here.
  EXPECT_EQ(check(std::string(64, 'z')), FirmwareSignature::BadKey);
  unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(otherPk, otherSk);
  EXPECT_EQ(check(hexOf(otherPk, sizeof otherPk)), FirmwareSignature::Invalid);
  // The signature on disk still covers the old bytes, so one added byte makes it Invalid.
  write(archive, "firmware bytes!");
  EXPECT_EQ(check(key()), FirmwareSignature::Invalid);
  write(archive + ".sig", "short");
  EXPECT_EQ(check(key()), FirmwareSignature::Invalid);
  fs::remove(archive + ".sig");
  EXPECT_EQ(check(key()), FirmwareSignature::Unreadable);
}
