#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/worker_records.h"

namespace talvo {

// "Automatic" for "auto" and "automatic", "Disabled" for "disabled", "Manual"
// for anything else; ASCII case ignored.
std::string_view start_mode_label(std::string_view start_mode);

// The first line of the failure text that is not blank, trimmed; the trimmed
// whole text when every line is blank.
std::string first_error_line(std::string_view text);

// Makes the change in this process through the service manager: a stop
// disables and stops the service, a restore gives it back the start mode
// (and starts it when that was automatic). Ok with an empty message, or not
// ok with the failure's first meaningful line.
ActionReport apply_service_change(std::string_view name, bool stop, std::string_view start_mode);

// The service worker's arguments: the switch, the result path, "stop" or
// "start", the name and the start mode's label.
std::vector<std::string> service_worker_arguments(std::string_view result_path,
                                                  std::string_view name, bool stop,
                                                  std::string_view start_mode);

// Stops a listed service or gives it back its former start mode, itself with
// administrator rights or through the elevated worker otherwise; keeps
// services.json and the history. Answers the French success or failure text.
std::expected<std::string, std::string> change_service(std::string_view name, bool stop);

}  // namespace talvo
