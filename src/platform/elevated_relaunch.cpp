#include "platform/elevated_relaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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
  std::string pattern = (temp_folder() / (std::string(kWorkerFolderPrefix) + "XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_os_error_text());
  return pattern;
}

// A regular file only, never through a link, never past the cap.
std::optional<std::string> read_result(const std::string& path) {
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
    if (text.size() > kResultCap) return std::nullopt;
  }
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string start_process_script(std::string_view executable, std::string_view argument_list) {
  return fmt::format(
      "$p = Start-Process -FilePath '{}' -ArgumentList {} -Verb RunAs -Wait -PassThru "
      "-WindowStyle Hidden; exit $p.ExitCode",
      ps_quote(executable), argument_list);
}

std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const std::function<std::string(const std::string&)>& argument_list) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) return std::unexpected(os_error_text(ENOENT));
  std::expected<std::string, std::string> folder = make_private_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::string result_path = fmt::format("{}/{}{}.json", *folder, prefix, ::getpid());

  const RunOutcome run =
      run_powershell(start_process_script(replace_invalid_utf8(executable->native()),
                                          argument_list(replace_invalid_utf8(result_path))));
  ElevatedOutcome outcome{.launch_succeeded = run.has_value(),
                          .result_text = read_result(result_path)};
  ::unlink(result_path.c_str());
  ::rmdir(folder->c_str());
  return outcome;
}

void write_worker_result(const std::string& path, std::string_view text) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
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
