#pragma once

#include <string>
#include <vector>

namespace talvo {

// The process's main function: the exit status of the whole program.
// `arguments` are the process's own, program path first.
int app_entry(const std::vector<std::string>& arguments);

// A worker mode's job or the logon exit answers its exit code; the resident
// program (and a second start once it has handed over) ends the process
// itself with the requested code.
int run(const std::vector<std::string>& arguments);

}  // namespace talvo
