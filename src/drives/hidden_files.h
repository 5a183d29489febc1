#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo {

// Clears the hidden and system attributes of everything on a listed
// removable drive with attrib; any other drive is refused. A run of attrib
// that cannot start or ends with a failure code fails.
std::expected<std::string, std::string> restore_usb_attributes(std::string_view mount);

// The usb_restore command: the restore, logged in the history when it worked.
std::expected<std::string, std::string> usb_restore_job(const std::string& mount);

}  // namespace talvo
