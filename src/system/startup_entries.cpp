#include "system/startup_entries.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/powershell.h"
#include "platform/unicode.h"
#include "system/script_output.h"

namespace talvo {
namespace {

constexpr std::string_view kOwnEntry = "TALVO Antivirus doit rester actif au démarrage.";
constexpr std::string_view kNotSwitchable =
    "Cette entrée de démarrage ne peut pas être modifiée par TALVO.";
constexpr std::string_view kUnknownEntry = "Entrée de démarrage introuvable.";

bool is_own_entry(std::string_view name) {
  return platform::to_lower_unicode(name).find("talvo") != std::string::npos;
}

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

bool is_machine_hive(std::string_view location) {
  return location.size() == 4 && platform::equals_ignore_ascii_case(location, "hklm");
}

bool is_listed_switchable(std::string_view name) {
  const std::vector<StartupEntry> entries = list_startup_entries();
  return std::any_of(entries.begin(), entries.end(), [&](const StartupEntry& entry) {
    return entry.can_toggle && entry.name == name;
  });
}

}  // namespace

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

std::optional<StartupEntry> parse_startup_line(std::string_view line) {
  const std::vector<std::string_view> pieces = split_at(platform::trim_white_space(line), "||");
  if (pieces.size() < 4 || platform::is_blank(pieces[0])) return std::nullopt;
  StartupEntry entry{
      .name = trimmed(pieces[0]),
      .command = trimmed(pieces[1]),
      .location = trimmed(pieces[2]),
      .enabled = platform::equals_ignore_ascii_case(platform::trim_white_space(pieces[3]), "true"),
  };
  entry.can_toggle = entry.location == "HKCU" && !is_own_entry(entry.name);
  return entry;
}

std::vector<StartupEntry> list_startup_entries() {
  const platform::RunOutcome output = platform::run_powershell(kStartupListingScript);
  std::vector<StartupEntry> entries;
  for (const std::string_view line : output_lines(output ? *output : std::string_view())) {
    if (std::optional<StartupEntry> entry = parse_startup_line(line)) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::string startup_approval_script(std::string_view hive, std::string_view name, bool enable) {
  return fmt::format(
      R"ps($a="{}:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"; )ps"
      R"ps(if(-not(Test-Path $a)){{New-Item -Path $a -Force | Out-Null}}; )ps"
      R"ps($b=New-Object byte[] 12; $b[0]={}; )ps"
      R"ps(Set-ItemProperty -Path $a -Name '{}' -Value ([byte[]]$b) -Type Binary; 'OK')ps",
      hive, enable ? 2 : 3, platform::ps_quote(name));
}

std::expected<std::string, std::string> toggle_startup_entry(std::string_view name,
                                                             std::string_view location,
                                                             bool enable) {
  if (is_own_entry(name)) return std::unexpected(std::string(kOwnEntry));
  // The listing offers no switch for the machine's entries; they are refused
  // here as well, and so is a name the listing does not show.
  if (is_machine_hive(location)) return std::unexpected(std::string(kNotSwitchable));
  if (!is_listed_switchable(name)) return std::unexpected(std::string(kUnknownEntry));

  const platform::RunOutcome run =
      platform::run_powershell(startup_approval_script("HKCU", name, enable));
  if (!run) return std::unexpected("Modification impossible : " + trimmed(run.error()));
  if (enable) return fmt::format("« {} » réactivé au démarrage.", name);
  return fmt::format("« {} » désactivé au démarrage.", name);
}

}  // namespace talvo
