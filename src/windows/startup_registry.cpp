/*
 * Lists and toggles the Run-key startup entries of HKCU and HKLM through PowerShell.
 * list_startup_programs runs kStartupListingScript, cuts its output into lines and keeps each line
 * that parse_startup_line accepts, in output order. switch_startup_program writes only the
 * StartupApproved value. It picks HKLM for entries whose system flag is set and HKCU otherwise, so
 * an entry listed from a hive is switched in that same hive.
 */
#include "windows/startup_registry.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "windows/powershell.h"
#include "windows/script_output.h"

namespace talvo::windows {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

// The approval line for one HKCU or HKLM entry: a 12-byte value whose first
// byte is 2 (enabled) or 3 (switched off), the key created when missing.
std::string startup_approval_script(std::string_view hive, std::string_view name, bool enable) {
  // Braces are doubled for fmt. The name is single-quoted and passed through ps_quote, while the
  // hive goes in unquoted, so callers pass exactly HKLM or HKCU, as switch_startup_program does.
  return fmt::format(
      R"ps($a="{}:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"; )ps"
      R"ps(if(-not(Test-Path $a)){{New-Item -Path $a -Force | Out-Null}}; )ps"
      R"ps($b=New-Object byte[] 12; $b[0]={}; )ps"
      R"ps(Set-ItemProperty -Path $a -Name '{}' -Value ([byte[]]$b) -Type Binary; 'OK')ps",
      hive, enable ? 2 : 3, ps_quote(name));
}

}  // namespace

// Only the low bit of the first approval byte is read, so 3 means off and 2 means on, matching
// startup_approval_script. A missing approval value is caught and leaves the entry enabled.
const std::string_view kStartupListingScript =
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8; "
    R"ps(foreach ($h in 'HKCU','HKLM') { )ps"
    R"ps($run = "${h}:\Software\Microsoft\Windows\CurrentVersion\Run"; )ps"
    R"ps($appr = "${h}:\Software\Microsoft\Windows\CurrentVersion\Explorer\)ps"
    R"ps(StartupApproved\Run"; )ps"
    R"ps(if (Test-Path $run) { foreach ($name in (Get-Item $run).Property) { )ps"
    R"ps($cmd = (Get-ItemProperty -Path $run -Name $name).$name; $enabled = $true; )ps"
    R"ps(try { $b = (Get-ItemProperty -Path $appr -Name $name -ErrorAction Stop).$name; )ps"
    R"ps(if (($b[0] -band 1) -ne 0) { $enabled = $false } } catch {} )ps"
    R"ps("$name||$cmd||$h||$enabled" } } })ps";

std::optional<platform::StartupProgram> parse_startup_line(std::string_view line) {
  // The whole line is trimmed first, so a trailing carriage return or space never reaches the
  // enabled field.
  const std::vector<std::string_view> pieces = split_at(platform::trim_white_space(line), "||");
  // Short lines, such as the empty last piece from output_lines, are skipped.
  if (pieces.size() < 4 || platform::is_blank(pieces[0])) return std::nullopt;
  // A Run value is known by its name alone.
  const std::string name = trimmed(pieces[0]);
  return platform::StartupProgram{
      .name = name,
      .file_name = name,
      .display = name,
      .command = trimmed(pieces[1]),
      .system = trimmed(pieces[2]) != "HKCU",
      .enabled = platform::equals_ignore_ascii_case(platform::trim_white_space(pieces[3]), "true"),
      .refusal = {},
      .unread = {},
      .set_aside = false,
      .file = {},
  };
}

std::expected<std::vector<platform::StartupProgram>, std::string> list_startup_programs() {
  const platform::RunOutcome output = run_powershell(kStartupListingScript);
  if (!output) return std::unexpected(output.error());
  std::vector<platform::StartupProgram> programs;
  for (const std::string_view line : output_lines(*output)) {
    if (std::optional<platform::StartupProgram> program = parse_startup_line(line)) {
      programs.push_back(std::move(*program));
    }
  }
  return programs;
}

std::expected<void, std::string> switch_startup_program(const platform::StartupProgram& program,
                                                        bool enable) {
  const platform::RunOutcome run = run_powershell(
      startup_approval_script(program.system ? "HKLM" : "HKCU", program.name, enable));
  // The error is trimmed here, whereas list_startup_programs passes the runner's text on as is.
  if (!run) return std::unexpected(trimmed(run.error()));
  return {};
}

}  // namespace talvo::windows
