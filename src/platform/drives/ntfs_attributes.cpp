/*
 * Reads and rewrites the NTFS attribute word of an open file or folder through the
 * "system.ntfs_attrib" extended attribute. read_word fetches exactly four bytes and decodes them
 * little-endian with word_of. clear_ntfs_hidden_system passes that word to without_hidden_system
 * and, only when a new word comes back, encodes it with bytes_of and writes it back.
 * has_ntfs_attributes counts any successful read as support.
 */
#include "platform/drives/ntfs_attributes.h"

#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace talvo::platform {
namespace {

constexpr const char* kNtfsAttributes = "system.ntfs_attrib";

// The attribute holds the file's 32-bit attribute word as NTFS stores it,
// little-endian whatever the processor.
using AttributeBytes = std::array<unsigned char, 4>;

std::uint32_t word_of(const AttributeBytes& bytes) {
  // Byte 0 is the lowest: bytes {0x22, 0x01, 0x00, 0x00} give the word 0x122.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

AttributeBytes bytes_of(std::uint32_t word) {
  return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
          static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
}

std::expected<std::uint32_t, int> read_word(int fd) {
  AttributeBytes bytes{};
  const ssize_t size = ::fgetxattr(fd, kNtfsAttributes, bytes.data(), bytes.size());
  if (size < 0) return std::unexpected(errno);
  // A value longer than the buffer already fails above with ERANGE; this catches a shorter one,
  // which cannot be decoded.
  if (static_cast<std::size_t>(size) != bytes.size()) return std::unexpected(EINVAL);
  return word_of(bytes);
}

}  // namespace

std::expected<AttributeChange, int> clear_ntfs_hidden_system(int fd) {
  const std::expected<std::uint32_t, int> word = read_word(fd);
  if (!word) return std::unexpected(word.error());
  const std::optional<std::uint32_t> kept = without_hidden_system(*word);
  // With no word to keep, nothing is written back and the attribute stays as it was read.
  if (!kept) return AttributeChange::unchanged;
  const AttributeBytes cleared = bytes_of(*kept);
  // Flags 0 let fsetxattr create or replace the attribute; errno is taken right after the call
  // fails.
  if (::fsetxattr(fd, kNtfsAttributes, cleared.data(), cleared.size(), 0) != 0) {
    return std::unexpected(errno);
  }
  return AttributeChange::cleared;
}

bool has_ntfs_attributes(int fd) {
  return read_word(fd).has_value();
}

}  // namespace talvo::platform
