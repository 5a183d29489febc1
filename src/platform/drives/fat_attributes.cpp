/*
 * Clears the hidden and system bits of an open FAT or exFAT entry with the kernel's FAT ioctls.
 * The attribute word is read, both bits are masked out, and the word is written back only when one
 * of them was set. The static_assert ties the header's bit values to the kernel's.
 */
#include "platform/drives/fat_attributes.h"

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

namespace talvo::platform {

static_assert(kHiddenAttribute == ATTR_HIDDEN && kSystemAttribute == ATTR_SYS);

std::optional<std::uint32_t> without_hidden_system(std::uint32_t attributes) {
  constexpr std::uint32_t kHiddenSystem = kHiddenAttribute | kSystemAttribute;
  // For example, 0x26 becomes 0x20, while 0x21 gives none, so no write follows.
  if ((attributes & kHiddenSystem) == 0) return std::nullopt;
  return attributes & ~kHiddenSystem;
}

std::expected<AttributeChange, int> clear_fat_hidden_system(int fd) {
  std::uint32_t attributes = 0;
  if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return std::unexpected(errno);
  std::optional<std::uint32_t> cleared = without_hidden_system(attributes);
  if (!cleared) return AttributeChange::unchanged;
  if (::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &*cleared) != 0) return std::unexpected(errno);
  return AttributeChange::cleared;
}

// A file system without these calls fails the read ioctl, so its success alone gives the answer.
bool has_fat_attributes(int fd) {
  std::uint32_t attributes = 0;
  return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
}

}  // namespace talvo::platform
