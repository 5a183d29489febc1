#pragma once

#include <string>

#include "store/command_records.h"

namespace talvo {

// Body of sandbox_analyze: the report as the analysis made it; problems are in
// its error field, never a failure of the command.
SandboxReport sandbox_analyze_job(const std::string& path);

}  // namespace talvo
