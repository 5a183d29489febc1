#include "drives/hidden_files.h"

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "drives/usb_drives.h"
#include "logs/startup_log.h"
#include "platform/drives/hidden_attributes.h"
#include "store/history.h"

namespace talvo {
namespace {

// Clears the hidden and system attributes of everything on the listed
// removable drive that the text (its key or its mount text) names; any other
// drive is refused. Entries that refuse the change do not fail the restore.
std::expected<std::string, std::string> restore_usb_attributes(std::string_view mount) {
  const std::optional<ListedDrive> listed = find_listed_drive(mount);
  if (!listed) {
    return std::unexpected(
        fmt::format("Restauration refusée : {} n'est ni une clé USB ni une carte mémoire branchée.",
                    shown_drive(mount)));
  }
  const std::expected<void, std::string> cleared =
      platform::clear_hidden_attributes(listed->mount_point);
  if (!cleared) return std::unexpected(cleared.error());
  return "Contenu restauré : les fichiers cachés/système ont été rendus visibles.";
}

}  // namespace

std::expected<std::string, std::string> usb_restore_job(const std::string& mount) {
  std::expected<std::string, std::string> restored = restore_usb_attributes(mount);
  if (restored) {
    log_if_failed(history_log_action(
        "Contenu USB restauré",
        fmt::format("Attributs cachés/système retirés sur {}.", shown_drive(mount))));
  }
  return restored;
}

}  // namespace talvo
