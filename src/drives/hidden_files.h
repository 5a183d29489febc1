#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo {

// Clears the hidden and system attributes of everything on the listed
// removable drive that the text (its key or its mount text) names; any other
// drive is refused. Entries that refuse the change do not fail the restore.
std::expected<std::string, std::string> restore_usb_attributes(std::string_view mount);

// The usb_restore command: the restore, logged in the history when it worked,
// under the mount text as sent (a key is shown as its mount point).
std::expected<std::string, std::string> usb_restore_job(const std::string& mount);

}  // namespace talvo
