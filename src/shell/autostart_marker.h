#pragma once

#include <filesystem>

namespace talvo {

// `.autostart_off` in the data folder: the user switched autostart off.
std::filesystem::path autostart_off_marker();
// `.autostart_init` in the data folder: the program switched autostart on once.
std::filesystem::path autostart_init_marker();

// Whether the user switched autostart off: the marker `.autostart_off` exists
// in the data folder. Never when the data folder was refused, as nothing is
// read from it.
bool autostart_is_off();

// The markers are neither read nor written in a data folder that was refused.
bool markers_refused();

}  // namespace talvo
