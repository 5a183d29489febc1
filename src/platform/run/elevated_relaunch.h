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
// (see run_with_result_file). Without a result the outcome says why: refused,
// no authentication agent, no pkexec, or the worker's own failure. pkexec
// gives the worker root's own environment: a worker gets what it needs
// through its arguments. Fails with the system's error text when the
// executable's path or the private folder cannot be had.
// Said when polkit has no agent to ask the user, or no authority at all.
inline constexpr std::string_view kNoAuthenticationAgent =
    "aucun agent d'authentification n'est disponible dans cette session";

// Why an elevated worker that pkexec ended with `exit_code` and
// `standard_error` left no result, as a French clause: 126 the user refused,
// 127 or no polkit authority no agent (or a failed authentication, when polkit
// says so), any other status the worker's own failure.
std::string elevation_failure_reason(int exit_code, std::string_view standard_error);

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const WorkerArguments& worker_arguments);

}  // namespace talvo::platform
