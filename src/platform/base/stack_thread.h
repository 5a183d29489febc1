#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace talvo::platform {

// Runs the work on a new thread with a stack of the given size and waits for
// it. Fails, without running the work, when the thread cannot be created. The
// work must not throw.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> work);

}  // namespace talvo::platform
