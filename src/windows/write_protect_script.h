#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::windows {

// The PowerShell change of one drive letter: the partition first, the whole
// disk when the volume does not take it, the Storage cmdlets before diskpart.
std::string write_protect_script_text(std::string_view letter, bool read_only);

// Runs the script; true when only the whole disk took the protection, else
// the first non-blank line of its failure (the script's own French message).
// The Windows form of platform::set_drive_read_only.
std::expected<bool, std::string> set_drive_read_only(std::string_view letter, bool read_only);

}  // namespace talvo::windows
