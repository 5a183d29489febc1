#include "commands/sandbox_commands.h"

#include "commands/command_task.h"
#include "engine/sandbox.h"

namespace talvo::commands {

// Problems are in the report's error field, never a failure of the command;
// an analysis that broke off says so there, never an empty verdict.
void sandbox_analyze(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [](const std::string& path) { return sandbox_analyze_file(path); },
      TaskFailure::in_record([](const std::string& text) {
        SandboxReport broken;
        broken.verdict = "Erreur";
        broken.error = "Analyse interrompue : " + text;
        return sandbox_report_to_value(broken);
      }),
      Arg<arg::Text>{"path"});
}

}  // namespace talvo::commands
