/*
 * Checks the blob format that seal_blob writes and open_blob reads. The fixed-nonce cases are
 * compared against published AES-256-GCM outputs. The other cases cover a round trip with an
 * overhead of kBlobOverhead bytes, the two error texts for blobs that are too short, and failure
 * when any byte is flipped, the key differs or no key is given.
 */
#include "quarantine/blob_cipher.h"

#include <gtest/gtest.h>

#include "quarantine_fixture.h"

#include "platform/base/hex_text.h"

namespace talvo {
namespace {

// The all-zero key and nonce of the published AES-256-GCM test cases.
const QuarantineKey kZeroKey{};
const BlobNonce kZeroNonce{};

QuarantineKey key_of(char c) {
  QuarantineKey key;
  key.bytes.fill(static_cast<std::uint8_t>(c));
  return key;
}

TEST(SealBlob, MatchesTheStandardTestVectors) {
  // The expected hex is 24 characters and then 32, which is 12 bytes in front of a 16-byte tag
  // when the plaintext is empty; with 16 plaintext bytes, 32 more hex characters sit between them.
  EXPECT_EQ(platform::to_hex_lower(seal_blob(kZeroKey, kZeroNonce, "").value()),
            "000000000000000000000000"
            "530f8afbc74536b9a963b4f1c4cb738b");
  EXPECT_EQ(platform::to_hex_lower(seal_blob(kZeroKey, kZeroNonce, std::string(16, '\0')).value()),
            "000000000000000000000000"
            "cea7403d4d606b6e074ec5d3baf39d18"
            "d0d1c8a799996bf0265b98b5d48ab919");
}

TEST(OpenBlob, GivesBackWhatWasSealed) {
  const BlobNonce nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string content = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$ content";
  const std::string blob = seal_blob(key_of('k'), nonce, content).value();
  // The sealed size grows by exactly kBlobOverhead, whatever the content.
  EXPECT_EQ(blob.size(), content.size() + kBlobOverhead);
  EXPECT_EQ(open_blob(key_of('k'), blob), content);
}

TEST(OpenBlob, ShortBlobsAreCorruptOrFailToDecrypt) {
  const std::string blob = seal_blob(key_of('k'), kZeroNonce, "").value();
  // Each prefix shorter than a whole empty blob is tried: lengths below kNonceSize give "Blob
  // corrompu", and lengths from kNonceSize up to kBlobOverhead - 1 get past that check but fail
  // authentication.
  for (std::size_t size = 0; size < kBlobOverhead; ++size) {
    const std::string expected = size < kNonceSize ? "Blob corrompu" : "Échec du déchiffrement";
    EXPECT_EQ(test::error_of(open_blob(key_of('k'), blob.substr(0, size))), expected) << size;
  }
}

TEST(OpenBlob, AnyChangedByteOrAnotherKeyFails) {
  const std::string blob = seal_blob(key_of('k'), kZeroNonce, "some file content").value();
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::string changed = blob;
    // Only the lowest bit of one byte changes per try, and the nonce bytes at the front are
    // included, so any change anywhere must fail.
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_EQ(test::error_of(open_blob(key_of('k'), changed)), "Échec du déchiffrement") << i;
  }
  EXPECT_EQ(test::error_of(open_blob(key_of('j'), blob)), "Échec du déchiffrement");
  // open_blob takes an optional key, and an absent key gives the same message as a wrong one.
  EXPECT_EQ(test::error_of(open_blob(std::nullopt, blob)), "Échec du déchiffrement");
}

}  // namespace
}  // namespace talvo
