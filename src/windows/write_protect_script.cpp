/*
 * Builds and runs one PowerShell script that sets or clears read-only protection for one drive
 * letter. common_part refuses disks not on a USB, SD or MMC bus, and boot or system disks. It then
 * defines Dp, which runs diskpart lines from a temporary file, and VolRo and DiskRo, which reread
 * the state. protect_part or release_part follows it. set_drive_read_only reads the printed
 * marker, and on failure keeps the first line of the error.
 */
#include "windows/write_protect_script.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

// The drive's name stands between single quotes, quotes doubled; the
// script's own messages are single-quoted too, so nothing in a name is
// ever expanded.
std::string common_part(const std::string& l) {
  // With $ErrorActionPreference set to Stop, an unknown letter makes Get-Partition fail the whole
  // run. The letter also goes unquoted into diskpart's "select volume" lines.
  return fmt::format(
      "$ErrorActionPreference='Stop'; $p = Get-Partition -DriveLetter '{0}'; $d = Get-Disk "
      "-Number $p.DiskNumber; if (@('USB','SD','MMC') -notcontains [string]$d.BusType) {{ throw "
      "'{0}: n''est ni une clé USB ni une carte mémoire : opération refusée.' }}; if ($d.IsBoot "
      "-or $d.IsSystem) {{ throw 'Disque système : opération refusée.' }}; function Dp($lines) {{ "
      "$f = [IO.Path]::GetTempFileName(); Set-Content -Path $f -Encoding ASCII -Value $lines; $o "
      "= diskpart /s $f; Remove-Item $f -ErrorAction SilentlyContinue; $o -join ' ' }}; function "
      "VolRo {{ [bool](Get-Partition -DriveLetter '{0}').IsReadOnly }}; function DiskRo {{ "
      "[bool](Get-Disk -Number $d.Number).IsReadOnly }}; ",
      l);
}

std::string protect_part(const std::string& l) {
  // Each level tries the Storage cmdlet first and diskpart only if the reread still shows it
  // writable. The whole disk is tried only when the volume stays writable. $o holds the diskpart
  // output for the throw message.
  return fmt::format(
      "try {{ Set-Partition -DriveLetter '{0}' -IsReadOnly $true }} catch {{}}; if (-not (VolRo)) "
      "{{ $null = Dp @('select volume {0}', 'attributes volume set readonly') }}; if (VolRo) {{ "
      "'VOLUME' }} else {{ try {{ Set-Disk -Number $d.Number -IsReadOnly $true }} catch {{}}; if "
      "(-not (DiskRo)) {{ $o = Dp @(('select disk ' + $d.Number), 'attributes disk set readonly') "
      "}}; if (DiskRo) {{ 'DISQUE' }} else {{ throw ('Windows refuse la lecture seule sur cette "
      "clé. ' + $o) }} }}",
      l);
}

std::string release_part(const std::string& l) {
  // The volume is cleared before the disk. The final check covers both levels, so a disk that
  // stays protected fails the run even after its volume was cleared.
  return fmt::format(
      "try {{ Set-Partition -DriveLetter '{0}' -IsReadOnly $false }} catch {{}}; if (VolRo) {{ "
      "$null = Dp @('select volume {0}', 'attributes volume clear readonly') }}; if (DiskRo) {{ "
      "try {{ Set-Disk -Number $d.Number -IsReadOnly $false }} catch {{}}; if (DiskRo) {{ $null = "
      "Dp @(('select disk ' + $d.Number), 'attributes disk clear readonly') }} }}; if ((VolRo) "
      "-or (DiskRo)) {{ throw 'Windows refuse de retirer la lecture seule sur cette clé.' }}; 'OK'",
      l);
}

// The script's own message, without PowerShell's position lines after it.
std::string first_failure_line(std::string_view failure) {
  std::string_view rest = platform::trim_white_space(failure);
  while (!rest.empty()) {
    // When find gives npos, min yields the size, so a last line without a line feed is taken
    // whole.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    // min keeps remove_prefix within the view on the last line.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Example: "msg\r\nposition line" gives "msg".
    if (!platform::is_blank(line)) return std::string(platform::trim_white_space(line));
  }
  return {};
}

}  // namespace

std::string write_protect_script_text(std::string_view letter, bool read_only) {
  const std::string l = ps_quote(letter);
  return common_part(l) + (read_only ? protect_part(l) : release_part(l));
}

std::expected<bool, std::string> set_drive_read_only(std::string_view letter, bool read_only) {
  const platform::RunOutcome run = run_powershell(write_protect_script_text(letter, read_only));
  if (!run) return std::unexpected(first_failure_line(run.error()));
  // True only when the protection path printed DISQUE; VOLUME and release's OK both give false.
  return run->find("DISQUE") != std::string::npos;
}

}  // namespace talvo::windows
