#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/run/worker_result.h"

namespace talvo::platform {

// Starts this program's own executable with administrator rights through
// `pkexec <executable> <worker arguments…>`, one list element per argument
// (nothing is quoted or joined), and waits for it as long as it runs: polkit
// asks the user. The result file lies in a private folder of this request
// (see run_with_result_file). pkexec's exit 126 (dialog dismissed) and 127
// (not authorised) are refusals; a missing pkexec is a launch that failed
// with its reason. pkexec gives the worker root's own environment: a worker
// gets what it needs through its arguments. Fails with the system's error
// text when the executable's path or the private folder cannot be had.
std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const WorkerArguments& worker_arguments);

}  // namespace talvo::platform
