#include "commands/quarantine_commands.h"

#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {

std::expected<void, std::string> delete_quarantine_entry_command(std::string_view id) {
  return quarantine_delete_entry(id);
}

std::expected<std::string, std::string> quarantine_restore_job(std::string_view id) {
  std::expected<std::string, std::string> restored = quarantine_restore_entry(id);
  if (restored) {
    history_log_action("Fichier restauré", "Un fichier a été restauré depuis la quarantaine.");
  }
  return restored;
}

}  // namespace talvo
