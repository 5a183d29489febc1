/*
 * Runs the service change in the elevated process. service_action_worker hands the result path and
 * prefix to run_worker_into_result, whose callback builds the report. worker_report reads the
 * action, name and mode by position, in the order service_worker_arguments writes them, and
 * applies them through apply_service_change.
 */
#include "system/services_worker.h"

#include <string_view>

#include "platform/base/unicode.h"
#include "platform/run/worker_result_folder.h"
#include "store/worker_records.h"
#include "system/services_change.h"
#include "system/services_filters.h"

namespace talvo {
namespace {

std::string argument_or(const std::vector<std::string>& arguments, std::size_t index,
                        std::string_view fallback) {
  return index < arguments.size() ? arguments[index] : std::string(fallback);
}

ActionReport worker_report(const std::vector<std::string>& arguments) {
  // Only "stop" stops; a missing or other action restores.
  const bool stop = argument_or(arguments, 1, "") == "stop";
  const std::string name = argument_or(arguments, 2, "");
  // A missing mode defaults to "Manual"; apply_service_change normalizes it through
  // start_mode_label.
  const std::string start_mode = argument_or(arguments, 3, "Manual");
  // The name comes from the command line, so this process checks it again before acting with
  // administrator rights.
  if (!is_valid_service_name(name) || is_own_service_name(platform::to_lower_ascii(name))) {
    return ActionReport{.ok = false, .message = "Nom de service invalide."};
  }
  return apply_service_change(name, stop, start_mode);
}

}  // namespace

int service_action_worker(const std::vector<std::string>& arguments) {
  // With no result path there is nowhere to write a report, so the worker does nothing and answers
  // 0.
  if (arguments.empty()) return 0;
  return platform::run_worker_into_result(arguments[0], kServiceResultPrefix, [&] {
    return action_report_to_json(worker_report(arguments));
  });
}

}  // namespace talvo
