#pragma once

#include <string_view>

namespace talvo {

// Values fixed when the program is configured (CMake cache variables).

// "1.0.7": the version the page shows and the update check sends.
std::string_view program_version();

// The update service's built-in base address (https, path "/api/v1"); the
// environment can replace it at run time.
std::string_view default_update_base_address();

// The project's download page (https), or empty when the build names none: then
// nothing offers a download.
std::string_view download_page_address();

}  // namespace talvo
