#include "platform/drives/fat_attributes.h"

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

namespace talvo::platform {

std::expected<AttributeChange, int> clear_fat_hidden_system(int fd) {
  std::uint32_t attributes = 0;
  if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return std::unexpected(errno);
  constexpr std::uint32_t kHiddenSystem = ATTR_HIDDEN | ATTR_SYS;
  if ((attributes & kHiddenSystem) == 0) return AttributeChange::unchanged;
  attributes &= ~kHiddenSystem;
  if (::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) != 0) return std::unexpected(errno);
  return AttributeChange::cleared;
}

bool has_fat_attributes(int fd) {
  std::uint32_t attributes = 0;
  return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
}

}  // namespace talvo::platform
