#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace talvo {

// The installation's AES-256 key: the 32 bytes of a text of 32 printable
// ASCII characters, used as they stand. Wiped from memory when dropped.
struct QuarantineKey {
  std::array<std::uint8_t, 32> bytes{};

  QuarantineKey() = default;
  QuarantineKey(const QuarantineKey&) = default;
  QuarantineKey& operator=(const QuarantineKey&) = default;
  ~QuarantineKey();
};

// The key as stored; nothing when the file is missing, not a regular file of
// its own (a link is refused) or does not hold exactly one valid key. A key
// file with a mode other than 0600 is set to 0600 and the quarantine notice
// says which mode it had.
std::optional<QuarantineKey> read_quarantine_key();

// The key for a new blob. A missing key is created (mode 0600), also when
// blobs of a lost key remain: those keep failing their tag check, as any blob
// under a wrong key does, while new blobs use the new key. A key file that is
// there but unusable is never replaced.
std::optional<QuarantineKey> quarantine_key_for_writing();

}  // namespace talvo
