#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

// The name of a drive whose volume has no label.
inline constexpr std::string_view kUnnamedDrive = "Périphérique USB";

// One mounted volume as a removable drive: a disk with the removable flag, or
// a fixed disk on a USB, SD or MMC bus; none for any other volume, and for one
// whose sizes cannot be read (a card reader without a card).
std::optional<UsbDrive> usb_drive_info(std::string_view mount);

// usb_drive_info of each mount but the left-out one, keeping the drives, in order.
std::vector<UsbDrive> collect_usb_drives(const std::vector<std::string>& mounts,
                                         const std::optional<std::string>& left_out);

// Every removable drive but the system drive, in mount order; read afresh.
std::vector<UsbDrive> list_usb_drives();

// The drive of the system, as drive_letter_of gives it.
std::optional<std::string> system_drive();

// The listed drive that the text names, if any.
std::optional<UsbDrive> find_listed_drive(std::string_view text);

// The volume the text names is mounted read-only now; false for a text that
// names no drive.
bool is_volume_read_only(std::string_view text);

}  // namespace talvo
