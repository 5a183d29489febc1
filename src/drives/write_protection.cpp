#include "drives/write_protection.h"

#include <algorithm>

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "drives/protect_worker.h"
#include "drives/usb_drives.h"
#include "platform/administrator.h"
#include "platform/elevated_relaunch.h"
#include "platform/powershell.h"
#include "platform/unicode.h"
#include "platform/volumes.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::string_view kRefused =
    "Autorisation administrateur refusée : la protection n'a pas été modifiée.";

// The drive's name stands between single quotes, quotes doubled; the
// script's own messages are single-quoted too, so nothing in a name is
// ever expanded.
std::string common_part(const std::string& l) {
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
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!platform::is_blank(line)) return std::string(platform::trim_white_space(line));
  }
  return {};
}

ProtectItem refused_item(const std::string& mount, const std::string& name, bool enable,
                         std::string_view failure) {
  return ProtectItem{
      .mount = mount,
      .name = name,
      .ok = false,
      .protected_state = is_volume_read_only(mount),
      .pending = false,
      .whole_disk = false,
      .message = fmt::format("{} n'a pas pu être {} : {}", usb_key_label(mount, name),
                             enable ? "protégée" : "libérée", failure),
  };
}

ProtectItem protect_one(const std::string& drive, bool enable) {
  const std::string mount = drive_root(drive);
  const std::optional<UsbDrive> listed = find_listed_drive(drive);
  const std::string name = listed ? listed->name : std::string();
  if (!listed) {
    return refused_item(
        mount, name, enable,
        fmt::format("{}: n'est ni une clé USB ni une carte mémoire : opération refusée.", drive));
  }
  const std::expected<bool, std::string> changed = write_protect_script(drive, enable);
  if (!changed) return refused_item(mount, name, enable, changed.error());
  (void)platform::remount_volume(listed->mount);
  return ProtectItem{.mount = mount,
                     .name = name,
                     .ok = true,
                     .protected_state = enable,
                     .pending = false,
                     .whole_disk = *changed,
                     .message = {}};
}

// Each drive once, in order of first mention; a text without a drive ends
// the request before anything changed.
std::expected<std::vector<std::string>, std::string> requested_drives(
    const std::vector<std::string>& mounts) {
  std::vector<std::string> drives;
  for (const std::string& text : mounts) {
    const std::optional<std::string> drive = drive_letter_of(text);
    if (!drive) return std::unexpected(fmt::format("Lecteur invalide : {}", text));
    if (std::ranges::find(drives, *drive) == drives.end()) drives.push_back(*drive);
  }
  return drives;
}

std::vector<std::string> worker_arguments(const std::vector<std::string>& drives, bool enable,
                                          const std::string& result_path) {
  std::vector<std::string> arguments{"--usb-protect", enable ? "on" : "off", result_path};
  arguments.insert(arguments.end(), drives.begin(), drives.end());
  return arguments;
}

std::expected<std::vector<ProtectItem>, std::string> protect_elevated(
    const std::vector<std::string>& drives, bool enable) {
  const auto outcome =
      platform::run_elevated_worker(kUsbProtectResultPrefix, [&](const std::string& result_path) {
        return worker_arguments(drives, enable, result_path);
      });
  if (!outcome) return std::unexpected(outcome.error());
  // The file alone tells what happened: the launch's own outcome is not asked.
  if (!outcome->result_text) return std::unexpected(platform::refusal_text(kRefused, *outcome));
  auto items = protect_items_from_text(*outcome->result_text);
  if (!items) return std::unexpected(platform::refusal_text(kRefused, *outcome));
  return items;
}

}  // namespace

std::string drive_root(std::string_view drive) {
  if (drive.size() == 1) return fmt::format("{}:\\", drive);
  return std::string(drive);
}

std::string write_protect_script_text(std::string_view drive, bool enable) {
  const std::string l = platform::ps_quote(drive);
  return common_part(l) + (enable ? protect_part(l) : release_part(l));
}

std::expected<bool, std::string> write_protect_script(std::string_view drive, bool enable) {
  const platform::RunOutcome run =
      platform::run_powershell(write_protect_script_text(drive, enable));
  if (!run) return std::unexpected(first_failure_line(run.error()));
  return run->find("DISQUE") != std::string::npos;
}

std::vector<ProtectItem> protect_drive(const std::vector<std::string>& drives, bool enable) {
  std::vector<ProtectItem> items;
  for (const std::string& drive : drives) items.push_back(protect_one(drive, enable));
  return items;
}

std::string protected_message(std::string_view mount, std::string_view name, bool enable,
                              bool protected_now, bool pending, bool whole_disk) {
  const std::string label = usb_key_label(mount, name);
  if (enable && protected_now && !pending) {
    std::string message = fmt::format(
        "{} est protégée en écriture. Vous pouvez ouvrir et lire vos fichiers ; rien ne peut plus "
        "y être ajouté, modifié ni supprimé, pas même par un virus.",
        label);
    if (whole_disk) {
      message +=
          " Cette clé n'accepte la protection que sur la clé entière : tous ses volumes sont "
          "protégés.";
    }
    return message;
  }
  if (enable) {
    return fmt::format(
        "{} sera protégée dès qu'elle sera rebranchée : un fichier de la clé était ouvert. "
        "Fermez-le, retirez la clé puis rebranchez-la.",
        label);
  }
  if (!protected_now) {
    return fmt::format("{} n'est plus protégée : vous pouvez de nouveau y écrire.", label);
  }
  std::string inner = label;
  if (inner.starts_with("La clé")) inner.replace(0, 1, "l");
  return fmt::format(
      "Protection retirée. Retirez puis rebranchez {} pour pouvoir y écrire de nouveau.", inner);
}

ProtectItem refresh_protect_item(ProtectItem item, bool enable) {
  item.protected_state = is_volume_read_only(item.mount);
  item.pending = item.protected_state != enable;
  item.message = protected_message(item.mount, item.name, enable, item.protected_state,
                                   item.pending, item.whole_disk);
  return item;
}

std::expected<std::vector<ProtectItem>, std::string> set_usb_write_protection(
    const std::vector<std::string>& mounts, bool enable) {
  std::expected<std::vector<std::string>, std::string> drives = requested_drives(mounts);
  if (!drives) return std::unexpected(drives.error());
  if (drives->empty()) return std::unexpected(std::string("Aucune clé USB connectée."));
  const std::optional<std::string> system = system_drive();
  if (system && std::ranges::find(*drives, *system) != drives->end()) {
    return std::unexpected(std::string("Le disque système ne peut pas être protégé en écriture."));
  }
  std::expected<std::vector<ProtectItem>, std::string> items =
      platform::is_admin() ? protect_drive(*drives, enable) : protect_elevated(*drives, enable);
  if (!items) return items;
  for (ProtectItem& item : *items) {
    if (item.ok) item = refresh_protect_item(std::move(item), enable);
  }
  return items;
}

std::expected<std::vector<ProtectItem>, std::string> usb_write_protect_job(
    const std::vector<std::string>& mounts, bool enable) {
  std::expected<std::vector<ProtectItem>, std::string> items =
      set_usb_write_protection(mounts, enable);
  if (!items) return items;
  for (const ProtectItem& item : *items) {
    if (!item.ok) continue;
    history_log_action(enable ? "Clé USB protégée en écriture" : "Protection en écriture retirée",
                       item.message);
  }
  return items;
}

}  // namespace talvo
