#pragma once

#include <string>
#include <variant>
#include <vector>

namespace talvo {

// A start in one of the elevated worker modes, with what follows its switch.
struct WorkerStart {
  enum class Kind { elevated_clean, usb_protect, service_action };
  Kind kind;
  // What follows the switch, each argument as it was given (pkexec passes a
  // list: nothing is quoted). For the cleaner: the result path first.
  std::vector<std::string> arguments;
};

// The process ends at once with this code.
struct ExitStart {
  int code = 0;
};

// Started by the logon task: ends at once when autostart is switched off.
struct LogonStart {};

struct ResidentStart {};

using StartKind = std::variant<WorkerStart, ExitStart, LogonStart, ResidentStart>;

// Reads the switches of the argument list (program path first), one switch at
// a time in the order --elevated-clean, --usb-protect, --svc-action, --logon,
// wherever each stands; matching is exact.
StartKind read_start_switches(const std::vector<std::string>& arguments);

}  // namespace talvo
