#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// What an elevated copy of the program left behind.
struct ElevatedOutcome {
  bool launch_succeeded = false;           // the worker ran and ended with exit status 0
  std::optional<std::string> result_text;  // the result file, when the worker wrote a UTF-8 one
  // Why no result may be there, as a French clause (refused, no agent, no
  // pkexec, the worker failed); empty when nothing is known.
  std::string failure_reason{};
};

// How one launch of the elevated worker went.
struct WorkerLaunch {
  bool succeeded = false;
  std::string reason{};  // as ElevatedOutcome::failure_reason
};

// The worker's arguments after the executable, built from the result path.
using WorkerArguments = std::function<std::vector<std::string>(const std::string& result_path)>;

// The private result folders are named this, followed by six random
// characters, directly in the temporary folder.
inline constexpr std::string_view kWorkerFolderPrefix = "talvo-worker-";

// Makes a folder of its own (mode 0700) for one request in the temporary
// folder, so that no other request and no other user can plant or read the
// result; the result file is `prefix` + this process's id + ".json" in it.
// `launch` starts the worker with that path and waits for it; the result is
// then read once (a regular UTF-8 file only, never through a link) and
// removed with its folder. Fails with the system's error text when the folder
// cannot be made.
std::expected<ElevatedOutcome, std::string> run_with_result_file(
    std::string_view prefix, const std::function<WorkerLaunch(const std::string&)>& launch);

// The tool's refusal text for a worker that left no result, followed by
// "Cause : " and the outcome's reason.
std::string refusal_text(std::string_view refused, const ElevatedOutcome& outcome);

// The tool's refusal text for a result the worker left but that cannot be read.
std::string unreadable_result_text(std::string_view refused);

}  // namespace talvo::platform
