#pragma once

#include <cstdint>
#include <expected>
#include <optional>

namespace talvo::platform {

// Whether an entry's attributes had anything to clear.
enum class AttributeChange { cleared, unchanged };

// FAT and NTFS keep the hidden and system flags at the same bits of an
// entry's attribute word.
inline constexpr std::uint32_t kHiddenAttribute = 0x2;
inline constexpr std::uint32_t kSystemAttribute = 0x4;

// The word with both flags cleared and every other bit kept; none when
// neither was set.
std::optional<std::uint32_t> without_hidden_system(std::uint32_t attributes);

// Clears the hidden and system attributes of an open file or folder of a FAT
// or exFAT file system (FAT_IOCTL_GET_ATTRIBUTES, FAT_IOCTL_SET_ATTRIBUTES);
// the errno value when the kernel refuses.
std::expected<AttributeChange, int> clear_fat_hidden_system(int fd);

// Whether the file system of the open folder answers the FAT attribute calls.
bool has_fat_attributes(int fd);

}  // namespace talvo::platform
