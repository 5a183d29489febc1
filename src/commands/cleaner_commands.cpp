/*
 * Hands each cleaning call to start_command_task together with its blocking job. The two file
 * cleaners put a French prefix on the runtime's failure text, while emptying the recycle bin
 * reports that text unchanged.
 */
#include "commands/cleaner_commands.h"

#include "cleaner/deep_clean.h"
#include "cleaner/recycle_bin.h"
#include "cleaner/temp_files.h"
#include "commands/command_task.h"

namespace talvo::commands {

void clean_files(AsyncRuntime& runtime, desktop::PageCall& call) {
  // The "deep" flag is read from the call and passed to clean_files_job.
  start_command_task(runtime, std::move(call), clean_files_job,
                     TaskFailure::prefixed("Nettoyage interrompu : "), Arg<arg::Flag>{"deep"});
}

void clean_temp(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), clean_temp_files,
                     TaskFailure::prefixed("Nettoyage interrompu : "));
}

void empty_recycle_bin(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), purge_recycle_bin, TaskFailure::plain());
}

}  // namespace talvo::commands
