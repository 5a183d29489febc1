#include "commands/drive_commands.h"

#include "commands/command_task.h"
#include "drives/drive_scan.h"
#include "drives/hidden_files.h"
#include "drives/usb_drives.h"
#include "drives/write_protection.h"

namespace talvo::commands {
namespace {

// A drive scan whose job did not return: a zero report that says so.
TaskFailure interrupted_drive_scan() {
  return TaskFailure::in_record([](const std::string&) {
    UsbScanReport report;
    report.error = "Scan interrompu";
    return answer_value(report);
  });
}

}  // namespace

// A mount table that cannot be read is a failure, never an empty list.
void list_usb(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [] { return list_usb_drives(); }, TaskFailure::plain());
}

void scan_usb(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), scan_usb_drive_command, interrupted_drive_scan(),
                     Arg<arg::CallingWindow>{}, Arg<arg::Text>{"mount"});
}

void usb_write_protect(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), usb_write_protect_job,
                     TaskFailure::prefixed("Opération interrompue : "),
                     Arg<arg::TextList>{"mounts"}, Arg<arg::Flag>{"enable"});
}

void usb_restore(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), usb_restore_job,
                     TaskFailure::prefixed("Restauration interrompue : "), Arg<arg::Text>{"mount"});
}

}  // namespace talvo::commands
