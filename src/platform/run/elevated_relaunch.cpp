#include "platform/run/elevated_relaunch.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/base/os_error.h"
#include "platform/proc/executable_path.h"
#include "platform/run/process_runner.h"
#include "platform/run/program_search.h"

namespace talvo::platform {
namespace {

WorkerLaunch launch_through_pkexec(const std::filesystem::path& executable,
                                   std::vector<std::string> worker_arguments) {
  std::vector<std::string> arguments{executable.native()};
  arguments.insert(arguments.end(), std::make_move_iterator(worker_arguments.begin()),
                   std::make_move_iterator(worker_arguments.end()));
  const std::expected<ProcessOutput, std::string> run = run_process("pkexec", arguments);
  if (run) return {.succeeded = run->exit_code == 0};
  if (run.error() == kProgramNotFound) {
    return {.unavailable_reason =
                "pkexec est introuvable : les droits administrateur ne peuvent pas être demandés "
                "sur ce système."};
  }
  return {.unavailable_reason = "pkexec n’a pas pu être lancé : " + run.error()};
}

}  // namespace

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const WorkerArguments& worker_arguments) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) return std::unexpected(os_error_text(ENOENT));
  return run_with_result_file(prefix, [&](const std::string& result_path) {
    return launch_through_pkexec(*executable, worker_arguments(result_path));
  });
}

}  // namespace talvo::platform
