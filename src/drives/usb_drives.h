#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

// The name of a drive whose volume has no label.
inline constexpr std::string_view kUnnamedDrive = "Périphérique USB";

// The volume mounted at these bytes as a removable drive: a disk with the
// removable flag or one on a USB, SD or MMC bus, neither an optical drive nor
// the disk of the system; none for any other volume, and for one whose sizes
// cannot be read.
std::optional<UsbDrive> usb_drive_info(std::string_view mount_point);

// Every removable drive but the system drive, in mount order; read afresh.
// The reason when the mounts cannot be read.
std::expected<std::vector<UsbDrive>, std::string> list_usb_drives();

// The drive of the system, as drive_letter_of gives it.
std::optional<std::string> system_drive();

// A listed drive with the bytes of its mount point.
struct ListedDrive {
  std::string mount_point;
  UsbDrive drive;
};

// The listed drive that the text (its key or its mount text) names, if any.
std::optional<ListedDrive> find_listed_drive(std::string_view text);

// The volume the text names is mounted read-only now; false for a text that
// names no drive.
bool is_volume_read_only(std::string_view text);

}  // namespace talvo
