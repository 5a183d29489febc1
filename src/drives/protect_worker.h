#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// The result file's name begins with this, then the requester's process id.
inline constexpr std::string_view kUsbProtectResultPrefix = "talvo-usbprotect-";

// The elevated worker: mode ("on" protects, anything else releases), result
// path, drives. Changes every drive but the system's, writes the items and
// answers exit code 0; with fewer than two arguments, or a path that is not a
// result file in a private result folder of the requester's, it changes and
// writes nothing and answers 2.
int usb_protect_worker(const std::vector<std::string>& arguments);

}  // namespace talvo
