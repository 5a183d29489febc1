#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Success text or failure text of one run, both UTF-8.
using RunOutcome = std::expected<std::string, std::string>;

// A child that never ends would hold its worker thread for good.
inline constexpr std::chrono::seconds kDefaultTimeLimit{15 * 60};

struct ProcessOutput {
  int exit_code = 0;            // 128 + the signal number when a signal ended the child
  std::string standard_output;  // decoded as UTF-8, invalid bytes replaced by U+FFFD
  std::string standard_error;
};

// Runs the program (see find_program) with the arguments in order, standard
// input on /dev/null, in a process group of its own, and collects both outputs
// whole. Fails with "program not found", with the time-out text after the whole
// process group of the child was killed, or with the system error text.
std::expected<ProcessOutput, std::string> run_process(
    std::string_view program, const std::vector<std::string>& arguments,
    std::chrono::seconds time_limit = kDefaultTimeLimit);

// Ignores the exit code: standard output followed directly by standard error,
// unless standard error is blank. Only a failed launch or a time-out fails.
RunOutcome run_hidden(std::string_view program, const std::vector<std::string>& arguments,
                      std::chrono::seconds time_limit = kDefaultTimeLimit);

}  // namespace talvo::platform
