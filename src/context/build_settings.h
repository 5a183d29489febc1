#pragma once

#include <string_view>

namespace talvo {

// Values fixed when the program is configured (CMake cache variables).

// "1.0.7": the version the page shows and the update check sends.
std::string_view program_version();

// The update service's built-in base address (https, path "/api/v1"); the
// environment can replace it at run time.
std::string_view default_update_base_address();

// The installer's download address (https, file name TalvoSetup-latest.exe).
std::string_view installer_download_address();

}  // namespace talvo
