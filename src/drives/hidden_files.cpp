#include "drives/hidden_files.h"

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "drives/usb_drives.h"
#include "french/figures.h"
#include "logs/startup_log.h"
#include "platform/drives/hidden_attributes.h"
#include "store/history.h"

namespace talvo {
namespace {

// "1 dossier illisible", "2 dossiers illisibles".
std::string unread_folders(const platform::TreeWalkMisses& missed) {
  return french::counted(missed.folders, "dossier illisible", "dossiers illisibles");
}

// Clears the hidden and system attributes of everything on the listed
// removable drive that the text (its key or its mount text) names; any other
// drive is refused. Entries that refuse the change do not fail the restore;
// folders that could not be read make it partial.
std::expected<platform::HiddenAttributesRestore, std::string> restore_usb_attributes(
    std::string_view mount) {
  const std::optional<ListedDrive> listed = find_listed_drive(mount);
  if (!listed) {
    return std::unexpected(
        fmt::format("Restauration refusée : {} n'est ni une clé USB ni une carte mémoire branchée.",
                    shown_drive(mount)));
  }
  return platform::clear_hidden_attributes(listed->mount_point);
}

std::string restored_text(const platform::HiddenAttributesRestore& restore) {
  if (restore.missed.folders == 0) {
    return "Contenu restauré : les fichiers cachés/système ont été rendus visibles.";
  }
  return fmt::format(
      "Restauration partielle : les fichiers cachés/système ont été rendus visibles, sauf dans "
      "{} — {}.",
      unread_folders(restore.missed), restore.missed.first_reason);
}

std::string history_detail(const std::string& mount,
                           const platform::HiddenAttributesRestore& restore) {
  if (restore.missed.folders == 0) {
    return fmt::format("Attributs cachés/système retirés sur {}.", shown_drive(mount));
  }
  return fmt::format("Attributs cachés/système retirés sur {}, sauf dans {}.", shown_drive(mount),
                     unread_folders(restore.missed));
}

}  // namespace

std::expected<std::string, std::string> usb_restore_job(const std::string& mount) {
  const std::expected<platform::HiddenAttributesRestore, std::string> restored =
      restore_usb_attributes(mount);
  if (!restored) return std::unexpected(restored.error());
  log_if_failed(history_log_action("Contenu USB restauré", history_detail(mount, *restored)));
  return restored_text(*restored);
}

}  // namespace talvo
