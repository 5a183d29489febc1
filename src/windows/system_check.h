#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system/dpkg_verify.h"

namespace talvo::windows {

// Administrator rights first, then the kind, exactly: "dism" runs the DISM
// health check and answers its trimmed report; "sfc" starts sfc /scannow in a
// window of its own through cmd /C start and does not wait for it. DISM's
// health check tells no progress: the sink hears nothing.
std::expected<std::string, std::string> repair_system(
    std::string_view kind, const platform::PackageCheckProgressSink& progress = {});

}  // namespace talvo::windows
