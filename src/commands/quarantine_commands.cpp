#include "commands/quarantine_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "logs/startup_log.h"
#include "quarantine/quarantine_store.h"
#include "realtime/restored_files.h"
#include "store/history.h"

namespace talvo::commands {
namespace {

// Restores the file and, only when that worked, logs one "Fichier restauré"
// action; answers the path the file went back to.
std::expected<std::string, std::string> restore_and_log(const std::string& id) {
  std::expected<std::string, std::string> restored = quarantine_restore_entry(id);
  if (restored) {
    pass_over_restored_file(*restored);
    log_if_failed(
        history_log_action("Fichier restauré", "Un fichier a été restauré depuis la quarantaine."));
  }
  return restored;
}

// The index's page commands, in the order of their calls.
CallOrder& index_calls() {
  static CallOrder order;
  return order;
}

}  // namespace

void get_quarantine(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(runtime, index_calls(), std::move(call), quarantine_list_or_refusal,
                             TaskFailure::plain());
}

// Thousands of blobs take their time to delete: never on the event loop.
void quarantine_clear(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), quarantine_clear_all,
                     TaskFailure::prefixed("Vidage de la quarantaine interrompu : "));
}

void quarantine_delete(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(
      runtime, index_calls(), std::move(call),
      [](const std::string& id) { return quarantine_delete_entry(id); }, TaskFailure::plain(),
      Arg<arg::Text>{"id"});
}

void quarantine_restore(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), restore_and_log,
                     TaskFailure::prefixed("Restauration interrompue : "), Arg<arg::Text>{"id"});
}

}  // namespace talvo::commands
