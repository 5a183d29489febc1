#pragma once

#include <string>

namespace talvo {

// The running executable's path as text; empty when it cannot be had or is
// not valid UTF-8. Autostart and the context menu register it.
std::string current_exe_string();

}  // namespace talvo
