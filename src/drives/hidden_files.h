#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo {

// The usb_restore command: the restore, logged in the history when it worked,
// under the mount text as sent (a key is shown as its mount point); one that
// could not read every folder says it is partial, with the first reason.
std::expected<std::string, std::string> usb_restore_job(const std::string& mount);

}  // namespace talvo
