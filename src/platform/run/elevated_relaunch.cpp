/*
 * Runs this program's own executable as an administrator worker through pkexec and turns what
 * pkexec leaves into a reason when no result comes back. run_elevated_worker finds the executable,
 * and run_with_result_file supplies the result path from which the worker's arguments are built.
 * launch_through_pkexec runs pkexec through run_system_program with the executable first. A zero
 * exit counts as success, possibly with a reason the worker wrote after kResultUnwrittenMark; any
 * other exit is explained by elevation_failure_reason.
 */
#include "platform/run/elevated_relaunch.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"
#include "platform/run/process_runner.h"
#include "platform/run/program_search.h"
#include "platform/run/worker_result_folder.h"

namespace talvo::platform {
namespace {

// pkexec's own exits; any other status is the worker's.
constexpr int kPkexecDismissed = 126;
// A worker that itself exits with 126 or 127 is read as pkexec's own status.
constexpr int kPkexecNotAuthorised = 127;

// The first line pkexec or the worker wrote, where the reason stands.
std::string first_line(std::string_view text) {
  // Trimming the whole text first skips leading blank lines, so the first line with words is
  // taken.
  const std::string_view trimmed = trim_white_space(text);
  return std::string(trim_white_space(trimmed.substr(0, trimmed.find('\n'))));
}

// pkexec's own words after ours, for whoever must look further.
std::string with_pkexec_words(std::string reason, std::string_view standard_error) {
  const std::string line = first_line(standard_error);
  if (line.empty()) return reason;
  // The reason stays first; pkexec's line follows in brackets only when standard error has one.
  return fmt::format("{} (pkexec : {})", reason, line);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string elevation_failure_reason(int exit_code, std::string_view standard_error) {
  // Without a polkit authority pkexec cannot even ask.
  if (contains(standard_error, "Error getting authority")) {
    return with_pkexec_words(std::string(kNoPolkitAuthority), standard_error);
  }
  if (exit_code == kPkexecDismissed) return "la demande d’autorisation a été refusée";
  if (exit_code == kPkexecNotAuthorised) {
    // An agent answered, and polkit said no: a failed password or a policy.
    if (contains(standard_error, "Not authorized")) {
      return with_pkexec_words(
          "l’authentification a échoué ou ce compte n’a pas le droit d’administrer ce système",
          standard_error);
    }
    return with_pkexec_words(std::string(kNoAuthenticationAgent), standard_error);
  }
  // Any other non-zero code is the worker's; its first standard-error line, when there is one,
  // follows the code.
  if (exit_code != 0) {
    const std::string reason = fmt::format(
        "le programme lancé avec les droits administrateur a échoué (code de sortie {})",
        exit_code);
    const std::string line = first_line(standard_error);
    return line.empty() ? reason : fmt::format("{} : {}", reason, line);
  }
  // Exit 0 reaches here only because the caller found no result.
  return "le programme lancé avec les droits administrateur n’a laissé aucun résultat";
}

namespace {

// A worker that ended well but could not write its result says so on
// standard error, after kResultUnwrittenMark; nothing when it did not.
std::string unwritten_result_reason(std::string_view standard_error) {
  const std::size_t mark = standard_error.find(kResultUnwrittenMark);
  if (mark == std::string_view::npos) return {};
  // Only the first line after the mark is taken, as the reason in brackets.
  const std::string line = first_line(standard_error.substr(mark + kResultUnwrittenMark.size()));
  return fmt::format(
      "le programme lancé avec les droits administrateur n’a pas pu écrire son résultat ({})",
      line.empty() ? "raison inconnue" : line);
}

WorkerLaunch launch_through_pkexec(const std::filesystem::path& executable,
                                   std::vector<std::string> worker_arguments) {
  // The executable comes first so that pkexec runs it with the worker's arguments after it.
  std::vector<std::string> arguments{executable.native()};
  arguments.insert(arguments.end(), std::make_move_iterator(worker_arguments.begin()),
                   std::make_move_iterator(worker_arguments.end()));
  const std::expected<ProcessOutput, std::string> run = run_system_program("pkexec", arguments);
  if (run && run->exit_code == 0) {
    // The reason stays empty unless standard error holds the unwritten-result mark.
    return {.succeeded = true, .reason = unwritten_result_reason(run->standard_error)};
  }
  if (run) return {.reason = elevation_failure_reason(run->exit_code, run->standard_error)};
  // A missing pkexec is told apart from a failed launch by its exact error text.
  if (run.error() == kSystemProgramNotFound) {
    return {.reason =
                "pkexec est introuvable, les droits administrateur ne peuvent pas être "
                "demandés sur ce système"};
  }
  return {.reason = "pkexec n’a pas pu être lancé : " + run.error()};
}

}  // namespace

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const WorkerArguments& worker_arguments) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) {
    // The executable's path is needed before any pkexec run, so its absence fails the whole call.
    return std::unexpected("Le chemin de ce programme est inconnu : " + os_error_text(ENOENT));
  }
  return run_with_result_file(prefix, [&](const std::string& result_path) {
    return launch_through_pkexec(*executable, worker_arguments(result_path));
  });
}

}  // namespace talvo::platform
