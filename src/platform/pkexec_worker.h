#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/elevated_relaunch.h"

namespace talvo::platform {

// Starts this program's own executable as root through pkexec (polkit asks
// the user) and waits for it as long as it runs. The result file is made,
// read and removed as run_elevated_worker does; `arguments` builds the
// worker's arguments from the result path, each passed as it stands. A
// refusal or a missing pkexec gives an outcome without result.
std::expected<ElevatedOutcome, std::string> run_worker_through_pkexec(
    std::string_view prefix,
    const std::function<std::vector<std::string>(const std::string&)>& arguments);

}  // namespace talvo::platform
