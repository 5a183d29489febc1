#pragma once

#include <expected>
#include <string>

namespace talvo::platform {

// "message (os error N)": a French text for the code, then the code. A code
// without a French text keeps the system's own message. This is the form every
// file and process failure is shown in.
std::string os_error_text(int code);

// The same for the calling thread's current errno.
std::string last_os_error_text();

// last_os_error_text() as a failure, for functions that answer std::expected.
std::unexpected<std::string> last_os_failure();

}  // namespace talvo::platform
