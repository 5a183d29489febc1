#include "platform/run/worker_result_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"
#include "platform/proc/proc_text.h"
#include "platform/run/worker_result.h"

namespace talvo::platform {
namespace {

constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_result_name(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + 5 || !name.starts_with(prefix) || !name.ends_with(".json")) {
    return false;
  }
  return is_digits(name.substr(prefix.size(), name.size() - prefix.size() - 5));
}

bool is_worker_folder_name(std::string_view name) {
  return name.starts_with(kWorkerFolderPrefix) &&
         name.size() == kWorkerFolderPrefix.size() + kRandomPart && is_plain_name(name);
}

std::unexpected<std::string> refused(std::string_view path, std::string_view why) {
  return std::unexpected(fmt::format("Fichier de résultat refusé ({}) : {}", why, path));
}

// Accepts a result path only when it names a file `prefix`<digits>".json"
// directly in a result folder of the kind run_elevated_worker makes: named
// kWorkerFolderPrefix and six characters, reached from the root without any
// link, a real folder closed to others (mode 0700) and owned by the user who
// asked for the worker (pkexec's PKEXEC_UID, else this process's user). A
// worker that runs with more rights than its caller so writes nowhere the
// caller could not. Fails with a French text.
std::expected<WorkerResultPlace, std::string> open_worker_result_place(std::string_view path,
                                                                       std::string_view prefix) {
  const std::optional<PathTail> tail = split_last_component(path);
  if (!path.starts_with('/') || !tail) return refused(path, "chemin absolu attendu");
  if (!is_result_name(tail->name, prefix)) return refused(path, "nom inattendu");
  const std::optional<PathTail> folder_tail = split_last_component(tail->folder);
  if (!folder_tail || !is_worker_folder_name(folder_tail->name)) {
    return refused(path, "hors d’un dossier de résultat du programme");
  }
  std::expected<Descriptor, int> folder =
      open_folder(kWorkingFolder, tail->folder, {.policy = FolderPolicy::no_links});
  if (!folder) return refused(path, os_error_text(folder.error()));
  struct stat info {};
  if (::fstat(folder->get(), &info) != 0) return refused(path, last_os_error_text());
  if ((info.st_mode & 07777) != 0700 || info.st_uid != worker_requester()) {
    return refused(path, "dossier qui n’est pas privé au demandeur");
  }
  return WorkerResultPlace{std::move(*folder), std::string(tail->name)};
}

}  // namespace

std::uint32_t worker_requester() {
  if (::getuid() == 0) {
    if (const char* named = std::getenv("PKEXEC_UID")) {
      if (const auto uid = whole_number<std::uint32_t>(named)) return *uid;
    }
  }
  return ::getuid();
}

std::expected<void, std::string> write_worker_result_at(const WorkerResultPlace& place,
                                                        std::string_view text) {
  struct stat folder {};
  if (::fstat(place.folder.get(), &folder) != 0) return last_os_failure();
  WriteOptions options{.existing = ExistingName::keep, .mode = 0600, .durable = false};
  if (::geteuid() == 0) options.owner = FileOwner{folder.st_uid, folder.st_gid};
  auto written = write_file_at(place.folder.get(), place.name, text, options);
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

int run_worker_into_result(std::string_view path, std::string_view prefix,
                           const std::function<std::expected<std::string, std::string>()>& work) {
  // Checked before anything is done: the caller names no other place.
  const std::expected<WorkerResultPlace, std::string> place =
      open_worker_result_place(path, prefix);
  if (!place) {
    fmt::print(stderr, "TALVO Antivirus : {}\n", place.error());
    return 2;
  }
  std::expected<std::string, std::string> result = work();
  if (!result) {
    fmt::print(stderr, "TALVO Antivirus : {}\n", result.error());
    return 3;
  }
  if (auto written = write_worker_result_at(*place, *result); !written) {
    fmt::print(stderr, "{}{}\n", kResultUnwrittenMark, written.error());
  }
  return 0;
}

}  // namespace talvo::platform
