#include "drives/write_protection.h"

#include <algorithm>

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "drives/protect_worker.h"
#include "drives/usb_drives.h"
#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "platform/drives/block_read_only.h"
#include "platform/proc/administrator.h"
#include "platform/run/elevated_relaunch.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::string_view kRefused =
    "Autorisation administrateur refusée : la protection n'a pas été modifiée.";

// The drive's root as items name it: "E:\" for a letter, the mount point's
// text here.
std::string drive_root(std::string_view drive) {
  if (drive.size() == 1) return fmt::format("{}:\\", drive);
  return platform::replace_invalid_utf8(drive);
}

ProtectItem refused_item(const std::string& drive, const std::string& name, bool enable,
                         std::string_view failure) {
  const std::string mount = drive_root(drive);
  return ProtectItem{
      .mount = mount,
      .name = name,
      .ok = false,
      .protected_state = is_volume_read_only(drive),
      .pending = false,
      .whole_disk = false,
      .message = fmt::format("{} n'a pas pu être {} : {}", usb_key_label(mount, name),
                             enable ? "protégée" : "libérée", failure),
  };
}

// The drive is tried whatever it is: the change itself refuses what is not a
// removable drive, or lies on the system's disk.
ProtectItem protect_one(const std::string& drive, bool enable) {
  const std::optional<UsbDrive> listed = usb_drive_info(drive);
  const std::string name = listed ? listed->name : std::string();
  const std::expected<bool, std::string> changed = platform::set_drive_read_only(drive, enable);
  if (!changed) return refused_item(drive, name, enable, changed.error());
  return ProtectItem{.mount = drive_root(drive),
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

// Drives travel as their keys, so that the worker reads them as the page named
// them.
std::vector<std::string> worker_arguments(const std::vector<std::string>& drives, bool enable,
                                          const std::string& result_path) {
  std::vector<std::string> arguments{"--usb-protect", enable ? "on" : "off", result_path};
  for (const std::string& drive : drives) arguments.push_back(drive_key(drive));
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
  // One item per drive, in their order, or the file does not answer them.
  if (!items || items->size() != drives.size()) {
    return std::unexpected(platform::unreadable_result_text(kRefused));
  }
  return items;
}

// The item's state measured again on the drive's volume, and its message.
ProtectItem refresh_protect_item(ProtectItem item, std::string_view drive, bool enable) {
  item.protected_state = is_volume_read_only(drive);
  item.pending = item.protected_state != enable;
  item.message = protected_message(item.mount, item.name, enable, item.protected_state,
                                   item.pending, item.whole_disk);
  return item;
}

}  // namespace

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
  // The kernel forgets a device's read-only flag once it is unplugged: only
  // mounting the key again, while it stays plugged in, applies it.
  if (enable) {
    return fmt::format(
        "{} sera protégée dès qu'elle sera remontée : un fichier de la clé était ouvert. "
        "Fermez-le, démontez la clé puis remontez-la sans la débrancher.",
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
  for (std::size_t i = 0; i < items->size(); ++i) {
    ProtectItem& item = (*items)[i];
    if (item.ok) item = refresh_protect_item(std::move(item), (*drives)[i], enable);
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
    log_if_failed(history_log_action(
        enable ? "Clé USB protégée en écriture" : "Protection en écriture retirée", item.message));
  }
  return items;
}

}  // namespace talvo
