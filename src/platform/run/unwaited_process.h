#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Starts a program (found as the runner finds it) that outlives the call: the
// caller does not wait for it and keeps no handle on it. Standard input is on
// /dev/null, the output streams are the caller's, nothing else is inherited,
// and it runs in a process group of its own. A thread of its own reaps it when
// it ends, so that it never stays behind as a zombie. Fails with "program not
// found" or the system's error text.
std::expected<void, std::string> start_unwaited_process(std::string_view program,
                                                        const std::vector<std::string>& arguments);

}  // namespace talvo::platform
