#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system/dpkg_verify.h"

namespace talvo {

// The French report of a package check: packages checked, the files that
// differ (the first ten named) and the files that could not be read.
std::string package_check_report(const platform::PackageCheck& check);

// The kind, exactly: "dism" checks the installed files against their
// packages, telling the sink how far it has come, and answers the report;
// "sfc" opens the same check in a terminal and does not wait for it. No
// rights are needed: without them the report names the files that could not
// be read.
std::expected<std::string, std::string> repair_system(
    std::string_view kind, const platform::PackageCheckProgressSink& progress = {});

}  // namespace talvo
