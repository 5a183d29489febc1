#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// The result file's name begins with this, then the requester's process id.
inline constexpr std::string_view kServiceResultPrefix = "talvo-svc-";

// The `--svc-action` worker, given what follows the switch: result path,
// action ("stop" stops, anything else restores), service name, start type.
// Refuses an invalid name and the program's own with "Nom de service
// invalide.", writes the ActionReport to the path and gives the exit code 0,
// whatever happened, for the process to end with. A path that is not a result
// file in a private result folder of the requester's changes nothing and
// gives 2; no path at all, nothing and 0.
int service_action_worker(const std::vector<std::string>& arguments);

}  // namespace talvo
