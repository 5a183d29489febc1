/*
 * Runs an elevated copy of this program and collects the result it writes. run_elevated_worker
 * makes a WorkerResultFolder, a mkdtemp folder holding one result path. It builds a Start-Process
 * line for PowerShell from the executable and the caller's argument list, waits for it, then reads
 * the result through take_result. The worker calls write_worker_result with the path it was given.
 * The folder object removes both file and folder when destroyed; a moved-from one removes nothing.
 */
#include "platform/elevated_relaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/descriptor.h"
#include "platform/executable_path.h"
#include "platform/folders.h"
#include "platform/os_error.h"
#include "platform/powershell.h"
#include "platform/unicode.h"

namespace talvo::platform {
namespace {

// Far above any report a worker writes.
constexpr std::size_t kResultCap = 4u * 1024 * 1024;

std::expected<std::string, std::string> make_private_folder() {
  // mkdtemp rewrites the six trailing X characters in place and creates the folder with mode 0700,
  // so the string must be writable and end with them.
  std::string pattern = (temp_folder() / (std::string(kWorkerFolderPrefix) + "XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_os_error_text());
  return pattern;
}

// A regular file only, never through a link, never past the cap.
std::optional<std::string> read_result(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting when a FIFO lies at the path; the fstat check below
  // then refuses it.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    // Checked after each append, so the text held never exceeds the cap by more than one buffer of
    // 64 KiB.
    if (text.size() > kResultCap) return std::nullopt;
  }
  // Text that is not valid UTF-8 counts as no result at all.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A root worker's result goes to the user who made its folder.
void give_to_folder_owner(int fd, const std::string& path) {
  // Only root changes the owner; any other worker leaves the file as its own.
  if (::geteuid() != 0) return;
  const std::string folder = std::filesystem::path(path).parent_path().native();
  struct stat info {};
  // lstat does not follow a link in the folder's place, and a folder owned by root needs no
  // change. An empty parent, as for a bare file name, means the current folder.
  if (::lstat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid == 0) {
    return;
  }
  (void)::fchown(fd, info.st_uid, info.st_gid);
}

}  // namespace

std::expected<WorkerResultFolder, std::string> WorkerResultFolder::make(std::string_view prefix) {
  std::expected<std::string, std::string> folder = make_private_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Example: prefix "scan-" in process 4321 gives "<folder>/scan-4321.json".
  std::string result_path = fmt::format("{}/{}{}.json", *folder, prefix, ::getpid());
  return WorkerResultFolder(std::move(*folder), std::move(result_path));
}

WorkerResultFolder::WorkerResultFolder(std::string folder, std::string result_path)
    : folder_(std::move(folder)), result_path_(std::move(result_path)) {}

// Emptying the other object's folder_ keeps its destructor from removing the folder this object
// now owns.
WorkerResultFolder::WorkerResultFolder(WorkerResultFolder&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      result_path_(std::exchange(other.result_path_, {})) {}

WorkerResultFolder::~WorkerResultFolder() {
  // The file is unlinked first because rmdir fails on a folder that is not empty; failures of
  // either call are ignored.
  if (folder_.empty()) return;
  ::unlink(result_path_.c_str());
  ::rmdir(folder_.c_str());
}

std::optional<std::string> WorkerResultFolder::take_result() {
  std::optional<std::string> text = read_result(result_path_);
  ::unlink(result_path_.c_str());
  return text;
}

std::string start_process_script(std::string_view executable, std::string_view argument_list) {
  // ps_quote single-quotes the executable, but the argument list goes in as given, so the caller
  // must quote it. exit $p.ExitCode passes the worker's exit status on as PowerShell's own.
  return fmt::format(
      "$p = Start-Process -FilePath '{}' -ArgumentList {} -Verb RunAs -Wait -PassThru "
      "-WindowStyle Hidden; exit $p.ExitCode",
      ps_quote(executable), argument_list);
}

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const std::function<std::string(const std::string&)>& argument_list) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) return std::unexpected(os_error_text(ENOENT));
  std::expected<WorkerResultFolder, std::string> folder = WorkerResultFolder::make(prefix);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const RunOutcome run = run_powershell(
      start_process_script(replace_invalid_utf8(executable->native()),
                           argument_list(replace_invalid_utf8(folder->result_path()))));
  // The result is read even when the launch failed, so a worker that wrote one before failing is
  // still seen.
  return ElevatedOutcome{.launch_succeeded = run.has_value(), .result_text = folder->take_result()};
}

void write_worker_result(const std::string& path, std::string_view text) {
  // O_EXCL with O_NOFOLLOW refuses any file or link already at the path.
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
  give_to_folder_owner(fd.get(), path);
  // A partial file is removed, so the requester finds no result rather than a truncated one.
  if (!write_all(fd.get(), text)) {
    ::unlink(path.c_str());
    return;
  }
  (void)fd.close();
}

std::string without_surrounding_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace talvo::platform
