#pragma once

#include <expected>
#include <string>

namespace talvo::platform {

// The exit code a wait status stands for: 128 + the signal number when a
// signal ended the child, as a shell reports it.
int exit_code_of(int wait_status);

// Waits until the child has ended and reaps it. Its exit code (see
// exit_code_of), or the system's error text when it is not ours to wait for.
std::expected<int, std::string> reap_child(int pid);

}  // namespace talvo::platform
