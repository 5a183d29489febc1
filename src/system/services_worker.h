#pragma once

#include <string>
#include <vector>

namespace talvo {

// The `--svc-action` worker, given what follows the switch: result path,
// action ("stop" stops, anything else restores), service name, start type.
// Refuses an invalid name and the program's own with "Nom de service
// invalide.", writes the ActionReport to the path when one was given, and
// gives the exit code 0, whatever happened, for the process to end with.
int service_action_worker(const std::vector<std::string>& arguments);

}  // namespace talvo
