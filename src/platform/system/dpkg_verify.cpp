#include "platform/system/dpkg_verify.h"

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/base/shell_quote.h"
#include "platform/base/unicode.h"
#include "platform/proc/proc_text.h"
#include "platform/run/process_runner.h"
#include "platform/run/program_search.h"
#include "platform/run/unwaited_process.h"

namespace talvo::platform {
namespace {

constexpr std::size_t kResultWidth = 9;
constexpr std::string_view kUnreadable = "?????????";
constexpr std::string_view kMissing = "missing  ";
constexpr int kLastErrorCode = 134;  // past EHWPOISON, the highest the kernel gives

// After dpkg's report, the terminal stays until the user closes it.
constexpr std::string_view kTerminalScriptEnd =
    " --verify; printf '\\nVérification terminée. Appuyez sur Entrée pour fermer.'; read -r r";

// The texts dpkg may put after a path it could not look at: the C locale's
// text of any error but "no such file", as dpkg is run in that locale.
const std::vector<std::string>& lookup_failure_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> found;
    const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return found;
    for (int code = 1; code < kLastErrorCode; ++code) {
      if (code != ENOENT) found.push_back(fmt::format(" ({})", ::strerror_l(code, c_locale)));
    }
    ::freelocale(c_locale);
    return found;
  }();
  return texts;
}

// "path (reason)", as dpkg writes a file it could not look at (lstat failed
// with anything but "no such file"); none for a plain path, even one whose
// own name ends in parentheses ("notes (copie)").
std::optional<std::string_view> path_before_reason(std::string_view text) {
  for (const std::string& reason : lookup_failure_texts()) {
    if (text.size() > reason.size() && text.ends_with(reason)) {
      return text.substr(0, text.size() - reason.size());
    }
  }
  return std::nullopt;
}

std::expected<std::uint64_t, std::string> count_installed_packages(
    std::chrono::seconds time_limit) {
  std::expected<ProcessOutput, std::string> listed =
      run_system_program("dpkg-query", {"-W", "-f=${db:Status-Abbrev}\\n"}, time_limit);
  if (!listed) return std::unexpected("dpkg-query : " + listed.error());
  if (listed->exit_code != 0) return std::unexpected("dpkg-query : " + dpkg_failure_text(*listed));
  std::uint64_t installed = 0;
  for (const std::string_view line : text_lines(listed->standard_output)) {
    if (line.size() >= 2 && line[1] == 'i') ++installed;
  }
  return installed;
}

}  // namespace

std::string dpkg_failure_text(const ProcessOutput& output) {
  for (const std::string_view line : text_lines(output.standard_error)) {
    if (!trim_blanks(line).empty()) return std::string(trim_blanks(line));
  }
  return fmt::format("code de sortie {}", output.exit_code);
}

PackageCheck parse_verify_output(std::string_view output) {
  PackageCheck check;
  for (const std::string_view line : text_lines(output)) {
    // Nine result characters, a blank, the conffile mark, a blank, the path.
    if (line.size() < kResultWidth + 4 || line[kResultWidth] != ' ' ||
        line[kResultWidth + 2] != ' ' || line[kResultWidth + 3] != '/') {
      continue;
    }
    const std::string_view results = line.substr(0, kResultWidth);
    const std::string_view path = line.substr(kResultWidth + 3);
    if (results == kMissing) {
      // A file dpkg could not even look at is followed by the system's
      // reason in parentheses: it is there, only not readable.
      if (const std::optional<std::string_view> unlooked = path_before_reason(path)) {
        check.unreadable.push_back(replace_invalid_utf8(*unlooked));
        continue;
      }
      check.differing.push_back(replace_invalid_utf8(path));
      ++check.missing;
    } else if (results == kUnreadable) {
      check.unreadable.push_back(replace_invalid_utf8(path));
    } else if (results.find_first_not_of("?.") != std::string_view::npos) {
      check.differing.push_back(replace_invalid_utf8(path));
    }
  }
  return check;
}

std::expected<PackageCheck, std::string> verify_installed_packages(
    std::chrono::seconds time_limit, const std::vector<std::string>& packages) {
  const std::optional<std::filesystem::path> dpkg = find_system_program("dpkg");
  if (!dpkg) return std::unexpected(fmt::format("dpkg : {}", kSystemProgramNotFound));
  // In the C locale, so that a reason after a path reads as one; env is
  // given dpkg's own path, so that it looks nothing up through PATH.
  std::vector<std::string> arguments = {"LC_ALL=C", dpkg->native(), "--verify"};
  arguments.insert(arguments.end(), packages.begin(), packages.end());
  std::expected<ProcessOutput, std::string> verified =
      run_system_program("env", arguments, time_limit);
  if (!verified) return std::unexpected("dpkg : " + verified.error());
  // Files that fail the check make dpkg end with 1; a report says which.
  if (verified->exit_code != 0 && is_blank(verified->standard_output)) {
    return std::unexpected("dpkg : " + dpkg_failure_text(*verified));
  }
  PackageCheck check = parse_verify_output(verified->standard_output);
  if (!packages.empty()) {
    check.packages = packages.size();
    return check;
  }
  std::expected<std::uint64_t, std::string> installed = count_installed_packages(time_limit);
  if (!installed) return std::unexpected(std::move(installed.error()));
  check.packages = *installed;
  return check;
}

std::expected<void, std::string> open_verification_terminal() {
  // The shell in the terminal would look dpkg up through the user's PATH.
  const std::optional<std::filesystem::path> dpkg = find_system_program("dpkg");
  if (!dpkg) return std::unexpected(fmt::format("dpkg : {}", kSystemProgramNotFound));
  return start_unwaited_process(
      "x-terminal-emulator",
      {"-e", "sh", "-c", sh_quote(dpkg->native()) + std::string(kTerminalScriptEnd)});
}

}  // namespace talvo::platform
