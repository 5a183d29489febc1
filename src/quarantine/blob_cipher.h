#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quarantine/quarantine_key.h"

namespace talvo {

// A blob is the 12-byte nonce, the AES-256-GCM ciphertext of the whole file
// and the 16-byte tag, with no additional data: n + 28 bytes for n.
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kBlobOverhead = kNonceSize + kTagSize;
// GCM allows at most 2^39 - 256 bits in one message.
inline constexpr std::uint64_t kMaxBlobContent = (std::uint64_t{1} << 36) - 32;

// The message of a failed seal, also given when the nonce or the key cannot be had.
inline constexpr std::string_view kSealFailed = "Échec du chiffrement";

using BlobNonce = std::array<std::uint8_t, kNonceSize>;

// Fails with "Échec du chiffrement" when the cipher refuses the content.
std::expected<std::string, std::string> seal_blob(const QuarantineKey& key, const BlobNonce& nonce,
                                                  std::string_view content);

// The content once the tag has verified; without a key every blob fails as a
// wrong key would. Fails with "Blob corrompu" below 12 bytes and with
// "Échec du déchiffrement" for anything that does not verify.
std::expected<std::string, std::string> open_blob(const std::optional<QuarantineKey>& key,
                                                  std::string_view blob);

}  // namespace talvo
