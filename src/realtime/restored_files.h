#pragma once

#include <string>
#include <string_view>

namespace talvo {

// A file the user just restored from the quarantine: its next change is let
// through once without a scan, so that the restore is not undone at once.
void pass_over_restored_file(std::string path);

// True, once, for a path marked within the last minute.
bool take_restored_mark(std::string_view path);

}  // namespace talvo
