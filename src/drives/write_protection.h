#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/worker_records.h"

namespace talvo {

// The drive's root as items name it: "E:\" for a letter, the mount point here.
std::string drive_root(std::string_view drive);

// The change script for one drive: the volume first, then the whole disk.
std::string write_protect_script_text(std::string_view drive, bool enable);

// Runs the script; true when only the whole disk took the protection, or the
// first line of the script's failure.
std::expected<bool, std::string> write_protect_script(std::string_view drive, bool enable);

// One item per drive, in order; a drive that is not a listed removable drive
// is refused without running anything.
std::vector<ProtectItem> protect_drive(const std::vector<std::string>& drives, bool enable);

std::string protected_message(std::string_view mount, std::string_view name, bool enable,
                              bool protected_now, bool pending, bool whole_disk);

// The item's state measured again on the volume, and its message.
ProtectItem refresh_protect_item(ProtectItem item, bool enable);

// The whole request: each distinct drive once, in order of first mention;
// changed here with administrator rights, else by the elevated worker.
std::expected<std::vector<ProtectItem>, std::string> set_usb_write_protection(
    const std::vector<std::string>& mounts, bool enable);

// The usb_write_protect command: the request, with one history action per
// changed drive.
std::expected<std::vector<ProtectItem>, std::string> usb_write_protect_job(
    const std::vector<std::string>& mounts, bool enable);

}  // namespace talvo
