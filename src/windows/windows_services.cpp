/*
 * Reads, counts and changes Windows services through PowerShell. read_service_units runs
 * kServicesQuery and decodes its JSON with raw_services_from_output. It maps each Raw row to a
 * ServiceUnit, turning absent fields into empty text or zero. count_running_service_units parses
 * the single count line. change_service_unit builds its script with service_change_script and
 * reports only success or PowerShell's failure text.
 */
#include "windows/windows_services.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "store/worker_records.h"
#include "windows/powershell.h"
#include "windows/script_output.h"

namespace talvo::windows {

// $m maps each process id to its working set. Services that share one process each report that
// process's whole working set.
const std::string_view kServicesQuery =
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8; $m = @{}; Get-CimInstance Win32_Process | "
    "ForEach-Object { $m[[int]$_.ProcessId] = [int64]$_.WorkingSetSize }; Get-CimInstance "
    "Win32_Service | ForEach-Object { [pscustomobject]@{ Name = $_.Name; DisplayName = "
    "$_.DisplayName; State = $_.State; StartMode = $_.StartMode; ProcessId = [int]$_.ProcessId; "
    "PathName = $_.PathName; Description = $_.Description; Mem = $m[[int]$_.ProcessId] } } | "
    "ConvertTo-Json -Compress";

const std::string_view kRunningServicesScript =
    "(Get-Service | Where-Object {$_.Status -eq 'Running'}).Count";

std::string service_change_script(std::string_view name, bool stop, std::string_view start_type) {
  // A valid name holds no quote: the doubling changes nothing and is there
  // for every text that reaches a script.
  const std::string quoted = ps_quote(name);
  // Stopping sets the start type to Disabled first. With $ErrorActionPreference set to Stop, a
  // failing Set-Service ends the script before Stop-Service runs.
  if (stop) {
    return fmt::format(
        "$ErrorActionPreference='Stop'; Set-Service -Name '{0}' -StartupType Disabled; "
        "Stop-Service -Name '{0}' -Force; 'OK'",
        quoted);
  }
  // Only "Automatic" starts the service; any other start type only sets the type. start_type goes
  // in unquoted after -StartupType, so it must be a bare word.
  const std::string start =
      start_type == "Automatic" ? fmt::format("Start-Service -Name '{}'; ", quoted) : std::string();
  // Example: "Spooler" with "Automatic" gives "...Set-Service -Name 'Spooler' -StartupType
  // Automatic; Start-Service -Name 'Spooler'; 'OK'".
  return fmt::format(
      "$ErrorActionPreference='Stop'; Set-Service -Name '{}' -StartupType {}; {}'OK'", quoted,
      start_type, start);
}

std::expected<std::vector<platform::ServiceUnit>, std::string> read_service_units() {
  const platform::RunOutcome output = run_powershell(kServicesQuery);
  if (!output) return std::unexpected(output.error());
  const std::expected<std::vector<Raw>, std::string> rows = raw_services_from_output(*output);
  if (!rows) return std::unexpected("sortie de PowerShell illisible : " + rows.error());
  std::vector<platform::ServiceUnit> units;
  for (const Raw& row : *rows) {
    units.push_back(platform::ServiceUnit{
        .name = row.name,
        .display = row.display_name.value_or(""),
        .description = row.description.value_or(""),
        .running = row.state == "Running",
        .start_mode = row.start_mode.value_or(""),
        .process_id = row.process_id.value_or(0),
        .path = row.path_name.value_or(""),
        .memory_bytes = row.mem,
    });
  }
  return units;
}

std::expected<std::uint32_t, std::string> count_running_service_units() {
  const platform::RunOutcome output = run_powershell(kRunningServicesScript);
  if (!output) return std::unexpected(output.error());
  const std::optional<std::uint32_t> count = parse_decimal_u32(platform::trim_white_space(*output));
  // The message carries the untrimmed output.
  if (!count) return std::unexpected("nombre de services illisible : " + *output);
  return *count;
}

std::expected<void, std::string> change_service_unit(std::string_view name, bool stop,
                                                     std::string_view start_type) {
  const platform::RunOutcome run = run_powershell(service_change_script(name, stop, start_type));
  // The printed 'OK' is not checked; the runner's success alone means done.
  if (!run) return std::unexpected(run.error());
  return {};
}

}  // namespace talvo::windows
