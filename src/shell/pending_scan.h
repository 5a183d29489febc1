#pragma once

#include <optional>
#include <string>

namespace talvo {

// The path that followed --scan on this start's own command line, kept until
// the page asks for it once it has loaded.

// Keeps the path; only the first call of the process keeps anything.
void set_pending_scan_path(std::string path);

// Takes the path out, leaving nothing behind: a second call answers none.
std::optional<std::string> take_pending_scan_path();

}  // namespace talvo
