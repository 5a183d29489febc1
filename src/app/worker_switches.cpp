/*
 * Decides how the process starts. Each worker switch is searched across the whole list in a fixed
 * order, so when several are given, the earlier switch in that order wins whatever their
 * positions. The arguments after the chosen switch are kept for the worker.
 */
#include "app/worker_switches.h"

#include <algorithm>

namespace talvo {
namespace {

using Arguments = std::vector<std::string>;

Arguments::const_iterator find_switch(const Arguments& arguments, std::string_view name) {
  return std::find(arguments.begin(), arguments.end(), name);
}

}  // namespace

StartKind read_start_switches(const Arguments& arguments) {
  if (const auto found = find_switch(arguments, "--elevated-clean"); found != arguments.end()) {
    // The cleaner needs at least its result path after the switch. A list ending in the switch,
    // e.g. [prog, --elevated-clean], gives ExitStart{2}.
    if (std::next(found) == arguments.end()) return ExitStart{2};
    return WorkerStart{WorkerStart::Kind::elevated_clean,
                       Arguments(std::next(found), arguments.end())};
  }
  if (const auto found = find_switch(arguments, "--usb-protect"); found != arguments.end()) {
    return WorkerStart{WorkerStart::Kind::usb_protect,
                       Arguments(std::next(found), arguments.end())};
  }
  if (const auto found = find_switch(arguments, "--svc-action"); found != arguments.end()) {
    return WorkerStart{WorkerStart::Kind::service_action,
                       Arguments(std::next(found), arguments.end())};
  }
  if (find_switch(arguments, "--logon") != arguments.end()) return LogonStart{};
  return ResidentStart{};
}

}  // namespace talvo
