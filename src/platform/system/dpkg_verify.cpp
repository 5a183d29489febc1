#include "platform/system/dpkg_verify.h"

#include <locale.h>
#include <string.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>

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

constexpr std::size_t kProgressSteps = 40;

using Clock = std::chrono::steady_clock;

// The names of the packages that dpkg --verify checks when given none: every
// package whose files dpkg knows, "<status> <name>" as dpkg-query writes it.
std::expected<std::vector<std::string>, std::string> installed_packages(
    std::chrono::seconds time_limit) {
  std::expected<ProcessOutput, std::string> listed = run_system_program(
      "dpkg-query", {"-W", "-f=${db:Status-Abbrev} ${binary:Package}\\n"}, time_limit);
  if (!listed) return std::unexpected("dpkg-query : " + listed.error());
  if (listed->exit_code != 0) return std::unexpected("dpkg-query : " + dpkg_failure_text(*listed));
  std::vector<std::string> installed;
  for (const std::string_view line : text_lines(listed->standard_output)) {
    // Desired state, current state, error mark, a blank, then the name.
    const std::size_t blank = line.find(' ');
    if (line.size() < 2 || line[1] == 'n' || blank == std::string_view::npos) continue;
    const std::string_view name = trim_blanks(line.substr(blank + 1));
    if (!name.empty()) installed.emplace_back(name);
  }
  return installed;
}

// What is left of the check's time, at least a second for a share begun.
std::chrono::seconds time_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
  return std::max(left, std::chrono::seconds(1));
}

void add_share(PackageCheck& check, PackageCheck&& share) {
  std::ranges::move(share.differing, std::back_inserter(check.differing));
  std::ranges::move(share.unreadable, std::back_inserter(check.unreadable));
  check.missing += share.missing;
}

// One `dpkg --verify` over some packages, in the C locale, so that a reason
// after a path reads as one; env is given dpkg's own path, so that it looks
// nothing up through PATH.
std::expected<PackageCheck, std::string> verify_share(const std::filesystem::path& dpkg,
                                                      std::span<const std::string> packages,
                                                      std::chrono::seconds time_limit) {
  std::vector<std::string> arguments = {"LC_ALL=C", dpkg.native(), "--verify"};
  arguments.insert(arguments.end(), packages.begin(), packages.end());
  std::expected<ProcessOutput, std::string> verified =
      run_system_program("env", arguments, time_limit);
  if (!verified) return std::unexpected("dpkg : " + verified.error());
  // Files that fail the check make dpkg end with 1; a report says which.
  if (verified->exit_code != 0 && is_blank(verified->standard_output)) {
    return std::unexpected("dpkg : " + dpkg_failure_text(*verified));
  }
  return parse_verify_output(verified->standard_output);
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

std::size_t packages_per_share(std::size_t total) {
  return std::max<std::size_t>(1, (total + kProgressSteps - 1) / kProgressSteps);
}

std::expected<PackageCheck, std::string> verify_installed_packages(
    std::chrono::seconds time_limit, const std::vector<std::string>& packages,
    const PackageCheckProgressSink& progress) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::optional<std::filesystem::path> dpkg = find_system_program("dpkg");
  if (!dpkg) return std::unexpected(fmt::format("dpkg : {}", kSystemProgramNotFound));
  std::vector<std::string> names = packages;
  if (names.empty()) {
    std::expected<std::vector<std::string>, std::string> installed = installed_packages(time_limit);
    if (!installed) return std::unexpected(std::move(installed.error()));
    names = std::move(*installed);
  }
  PackageCheck check;
  const auto tell = [&] {
    if (progress) {
      progress(
          {.checked = check.packages, .total = names.size(), .differing = check.differing.size()});
    }
  };
  tell();
  const std::size_t share = packages_per_share(names.size());
  for (std::size_t first = 0; first < names.size(); first += share) {
    if (Clock::now() >= deadline) {
      return std::unexpected(
          fmt::format("dpkg : Délai d’exécution dépassé ({} s)", time_limit.count()));
    }
    const std::span<const std::string> part =
        std::span(names).subspan(first, std::min(share, names.size() - first));
    std::expected<PackageCheck, std::string> checked =
        verify_share(*dpkg, part, time_left(deadline));
    if (!checked) return std::unexpected(std::move(checked.error()));
    add_share(check, std::move(*checked));
    check.packages += part.size();
    tell();
  }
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
