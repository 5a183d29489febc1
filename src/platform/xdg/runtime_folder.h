#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace talvo::platform {

// A folder that only this user can enter, for sockets and small files of the
// running program: XDG_RUNTIME_DIR when it is an absolute folder owned by the
// user and closed to others, else /tmp/talvo-<uid>, created with mode 0700 and
// refused when it is a link, someone else's or open to others.
std::expected<std::filesystem::path, std::string> private_runtime_folder();

}  // namespace talvo::platform
