#pragma once

#include <filesystem>

namespace talvo {

// `.autostart_off` in the data folder: the user switched autostart off.
std::filesystem::path autostart_off_marker();
// `.autostart_init` in the data folder: the program switched autostart on once.
std::filesystem::path autostart_init_marker();

// Whether the user switched autostart off: the marker `.autostart_off` exists
// in the data folder.
bool autostart_is_off();

}  // namespace talvo
