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
// Said when polkit has no agent to ask the user.
inline constexpr std::string_view kNoAuthenticationAgent =
    "aucun agent d’authentification de polkit n’est disponible dans cette session";

// Said when pkexec cannot reach polkit's authority, so cannot ask anyone.
inline constexpr std::string_view kNoPolkitAuthority =
    "l’autorité de polkit est injoignable : pkexec ne peut demander aucune autorisation";

// Why an elevated worker that pkexec ended with `exit_code` and
// `standard_error` left no result, as a French clause: 126 the user refused,
// 127 no agent (or a failed authentication, when polkit says so), polkit's
// authority out of reach whatever the status, any other status the worker's
// own failure.
std::string elevation_failure_reason(int exit_code, std::string_view standard_error);

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const WorkerArguments& worker_arguments);

}  // namespace talvo::platform
