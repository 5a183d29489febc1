#pragma once

namespace talvo::windows {

// Asks PowerShell every time whether the process is in the Administrators
// role: true only when the trimmed answer is "true" in any ASCII case. Any
// failure reads as not an administrator.
bool is_admin();

}  // namespace talvo::windows
