/*
 * Relaunches this program's executable elevated through PowerShell Start-Process -Verb RunAs. The
 * argument list is built in two quoting layers: command_line_argument for the C runtime parser,
 * then ps_quote for the single-quoted PowerShell string.
 */
#include "windows/elevation.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"
#include "windows/powershell.h"

namespace talvo::windows {

std::string command_line_argument(std::string_view argument) {
  const bool enclosed = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
  std::string quoted = enclosed ? "\"" : "";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, plus one more to escape the quote, so a\"b becomes
    // a\\\"b.
    if (c == '"') backslashes = 2 * backslashes + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(enclosed ? 2 * backslashes : backslashes, '\\');
  if (enclosed) quoted += '"';
  return quoted;
}

std::string argument_list_text(const std::vector<std::string>& arguments) {
  std::string list;
  for (const std::string& argument : arguments) {
    if (!list.empty()) list += ',';
    list += fmt::format("'{}'", ps_quote(command_line_argument(argument)));
  }
  return list;
}

std::string start_process_script(std::string_view executable, std::string_view argument_list) {
  // -Wait with -PassThru lets the script exit with the worker's own exit code.
  return fmt::format(
      "$p = Start-Process -FilePath '{}' -ArgumentList {} -Verb RunAs -Wait -PassThru "
      "-WindowStyle Hidden; exit $p.ExitCode",
      ps_quote(executable), argument_list);
}

std::expected<platform::ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const platform::WorkerArguments& worker_arguments) {
  const std::optional<std::filesystem::path> executable = platform::executable_path();
  // Without a known executable path, the call fails with the ENOENT text.
  if (!executable) return std::unexpected(platform::os_error_text(ENOENT));
  return platform::run_with_result_file(prefix, [&](const std::string& result_path) {
    const std::string script =
        start_process_script(platform::replace_invalid_utf8(executable->native()),
                             argument_list_text(worker_arguments(result_path)));
    return platform::WorkerLaunch{.succeeded = run_powershell(script).has_value()};
  });
}

}  // namespace talvo::windows
