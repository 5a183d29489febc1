/*
 * Gives each elevated request a private folder in the temporary folder and hands a result path
 * inside it to the caller's launch function. Once launch returns, it reads the result back and
 * removes the file and then the folder. refusal_text and unreadable_result_text build the French
 * failure sentences from an outcome or a refusal.
 */
#include "platform/run/worker_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/xdg/folders.h"

namespace talvo::platform {
namespace {

// Far above any report a worker writes.
constexpr std::size_t kResultCap = 4u * 1024 * 1024;

std::expected<std::string, std::string> make_private_folder() {
  std::string pattern = (temp_folder() / fmt::format("{}XXXXXX", kWorkerFolderPrefix)).native();
  // mkdtemp replaces the six trailing X in place and creates the folder with mode 0700, so pattern
  // then holds the folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(fmt::format("Le dossier privé de la demande n’a pas pu être créé : {}",
                                       last_os_error_text()));
  }
  return pattern;
}

// A regular file only, never through a link, never past the cap.
std::optional<std::string> read_result(const std::string& path) {
  std::expected<std::string, ReadFailure> text =
      read_file(path, {.cap = kResultCap, .follow_links = false});
  // A failed read and text that is not valid UTF-8 both leave result_text empty.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::expected<ElevatedOutcome, std::string> run_with_result_file(
    std::string_view prefix, const std::function<WorkerLaunch(const std::string&)>& launch) {
  std::expected<std::string, std::string> folder = make_private_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // For example, prefix "scan-" and pid 4242 give "<folder>/scan-4242.json", the prefix, digits
  // and ".json" form the worker side accepts.
  const std::string result_path = fmt::format("{}/{}{}.json", *folder, prefix, ::getpid());
  WorkerLaunch launched = launch(result_path);
  ElevatedOutcome outcome{.launch_succeeded = launched.succeeded,
                          .result_text = read_result(result_path),
                          .failure_reason = std::move(launched.reason)};
  ::unlink(result_path.c_str());
  ::rmdir(folder->c_str());
  return outcome;
}

std::string refusal_text(std::string_view refused, const ElevatedOutcome& outcome) {
  // An empty reason falls back to the clause saying the worker left no result.
  const std::string_view reason =
      outcome.failure_reason.empty()
          ? "le programme lancé avec les droits administrateur n’a laissé aucun résultat"
          : std::string_view(outcome.failure_reason);
  return fmt::format("{} Cause : {}.", refused, reason);
}

std::string unreadable_result_text(std::string_view refused) {
  return fmt::format(
      "{} Cause : le résultat du programme lancé avec les droits administrateur est illisible.",
      refused);
}

}  // namespace talvo::platform
