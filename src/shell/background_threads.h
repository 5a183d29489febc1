#pragma once

#include <functional>
#include <source_location>
#include <string_view>

namespace talvo {

// Logs "PANIC: thread '{thread}' panicked at {where}:\n{message}" to the
// start-up log and ends the process with exit code 101, without a core dump.
[[noreturn]] void stop_with_panic(std::string_view thread, std::string_view message,
                                  std::source_location where = std::source_location::current());

// Starts a detached thread whose body runs under run_guarded: whatever it
// throws ends only that thread. A thread that cannot be created is fatal
// ("failed to spawn thread").
void spawn_background_thread(std::string_view name, std::function<void()> body,
                             std::source_location where = std::source_location::current());

}  // namespace talvo
