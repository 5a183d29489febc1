#pragma once

namespace talvo {

// Whether the user switched autostart off: the marker `.autostart_off` exists
// in the data folder.
bool autostart_is_off();

}  // namespace talvo
