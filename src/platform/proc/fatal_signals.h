#pragma once

#include <filesystem>

namespace talvo::platform {

// On SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT appends one line
// "[seconds] PANIC: fatal signal NAME" to the file, then lets the signal end
// the process as it would have; an empty path writes the line to standard
// error instead. Only async-signal-safe calls run in the handler.
void install_fatal_signal_log(const std::filesystem::path& log_file);

// Aborts without a second log line for the SIGABRT that follows.
[[noreturn]] void abort_without_signal_log();

}  // namespace talvo::platform
