#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// Paths to scan that reach the page from outside it: the one that followed
// --scan on this start's own command line, kept until the page asks for it
// once it has loaded, and those of later starts, sent as `scan_target`. They
// are the real bytes of their names; the page gets their display text (U+FFFD
// for what is not UTF-8), and a scan that the page asks for with that text is
// matched back to the real path.

// Keeps the path; only the first call of the process keeps anything.
void set_pending_scan_path(std::string path);

// Takes the path out as the page shows it, leaving nothing behind: a second
// call answers none.
std::optional<std::string> take_pending_scan_path();

// The text under which the page gets a path handed to it by an event.
std::string hand_scan_path_to_page(std::string path);

// The real path of a path that the page sends to be scanned: the latest
// handed path shown as that text (matched once), else the text itself.
std::string native_scan_path(std::string_view page_path);

}  // namespace talvo
