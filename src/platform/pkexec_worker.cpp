/*
 * Starts this program's own executable as root through pkexec and reports whether that run ended
 * with exit code 0, together with the result text taken from a prepared result folder. A missing
 * executable path or a failed folder ends the call with an error text before anything is launched.
 */
#include "platform/pkexec_worker.h"

#include <cerrno>

#include "platform/executable_path.h"
#include "platform/os_error.h"
#include "platform/process_runner.h"
#include "platform/unicode.h"

namespace talvo::platform {

std::expected<ElevatedOutcome, std::string> run_worker_through_pkexec(
    std::string_view prefix,
    const std::function<std::vector<std::string>(const std::string&)>& arguments) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) return std::unexpected(os_error_text(ENOENT));
  std::expected<WorkerResultFolder, std::string> folder = WorkerResultFolder::make(prefix);
  if (!folder) return std::unexpected(std::move(folder.error()));

  std::vector<std::string> command = {executable->native()};
  for (std::string& argument : arguments(replace_invalid_utf8(folder->result_path()))) {
    command.push_back(std::move(argument));
  }
  // No time limit: polkit waits for the user's answer, and the worker for its job.
  const std::expected<ProcessOutput, std::string> run = run_process("pkexec", command);
  // The result text is taken even when pkexec failed or was refused.
  return ElevatedOutcome{.launch_succeeded = run && run->exit_code == 0,
                         .result_text = folder->take_result()};
}

}  // namespace talvo::platform
