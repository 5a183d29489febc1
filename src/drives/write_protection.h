#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/worker_records.h"

namespace talvo {

// One item per drive (its mount point's bytes), in order: the block device
// made read-only or writable again, then the volume mounted again.
std::vector<ProtectItem> protect_drive(const std::vector<std::string>& drives, bool enable);

std::string protected_message(std::string_view mount, std::string_view name, bool enable,
                              bool protected_now, bool pending, bool whole_disk);

// The whole request: each distinct drive once, in order of first mention;
// changed here with administrator rights, else by the elevated worker.
std::expected<std::vector<ProtectItem>, std::string> set_usb_write_protection(
    const std::vector<std::string>& mounts, bool enable);

// The usb_write_protect command: the request, with one history action per
// changed drive.
std::expected<std::vector<ProtectItem>, std::string> usb_write_protect_job(
    const std::vector<std::string>& mounts, bool enable);

}  // namespace talvo
