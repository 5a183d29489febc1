#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Success text or failure text of one run, both UTF-8.
using RunOutcome = std::expected<std::string, std::string>;

// How long a child may run before its whole process group is killed; none
// means as long as it needs (system repairs can take hours).
using TimeLimit = std::optional<std::chrono::seconds>;

struct ProcessOutput {
  int exit_code = 0;            // 128 + the signal number when a signal ended the child
  std::string standard_output;  // decoded as UTF-8, invalid bytes replaced by U+FFFD
  std::string standard_error;
};

// Runs the program (see find_program) with the arguments in order, standard
// input on /dev/null, in a process group of its own, and collects both outputs
// until the child ends (what a process it left behind writes later is not
// waited for). Fails with "program not found", with the time-out text after
// the whole process group of the child was killed, or with the system error
// text.
std::expected<ProcessOutput, std::string> run_process(std::string_view program,
                                                      const std::vector<std::string>& arguments,
                                                      TimeLimit time_limit = std::nullopt);

// As run_process, for a program of the system taken from its own folders
// only (see find_system_program); fails with kSystemProgramNotFound when it
// is not there.
std::expected<ProcessOutput, std::string> run_system_program(
    std::string_view name, const std::vector<std::string>& arguments,
    TimeLimit time_limit = std::nullopt);

// Ignores the exit code: standard output followed directly by standard error,
// unless standard error is blank. Only a failed launch or a time-out fails.
RunOutcome run_hidden(std::string_view program, const std::vector<std::string>& arguments,
                      TimeLimit time_limit = std::nullopt);

}  // namespace talvo::platform
