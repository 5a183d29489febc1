#include "commands/process_commands.h"

#include "commands/command_task.h"
#include "system/process_snapshot.h"
#include "system/process_stop.h"

namespace talvo::commands {

// A snapshot that broke off lists no process and says why it has no memory
// figures, never 0 Mo.
void system_snapshot(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), system_snapshot_job,
                     TaskFailure::in_record([](const std::string& text) {
                       SystemSnapshot broken;
                       broken.memory_unread = "Instantané du système interrompu : " + text;
                       return answer_value(broken);
                     }),
                     Arg<arg::OptionalCount>{"limit"});
}

// A refused name is a report with `allowed` false, never an error; so is a
// stop that broke off, with its cause.
void kill_process(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](const std::string& name) { return kill_processes_by_name(name); },
      TaskFailure::in_record([](const std::string& text) {
        KillReport broken;
        broken.message = "Fermeture interrompue : " + text;
        return answer_value(broken);
      }),
      Arg<arg::Text>{"name"});
}

}  // namespace talvo::commands
