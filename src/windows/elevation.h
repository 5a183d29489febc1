#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run/worker_result.h"

namespace talvo::windows {

// Starts this program's own executable with administrator rights through
// PowerShell's `Start-Process -Verb RunAs -Wait` and waits for it as long as
// it runs; the launch succeeded when PowerShell ended with exit status 0. The
// result file is handled as on Linux (platform::run_with_result_file).
std::expected<platform::ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const platform::WorkerArguments& worker_arguments);

// One argument as the C runtime's parser of the command line gives it back:
// in double quotes when empty or holding a blank or a tab, inner double
// quotes as \", backslashes before a quote (or the closing one) doubled.
std::string command_line_argument(std::string_view argument);

// The -ArgumentList text: each argument quoted for the command line, then
// placed between single quotes with its single quotes doubled, joined by ','.
std::string argument_list_text(const std::vector<std::string>& arguments);

// The Start-Process line for the executable and argument list.
std::string start_process_script(std::string_view executable, std::string_view argument_list);

}  // namespace talvo::windows
