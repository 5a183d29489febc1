#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

inline constexpr std::string_view kTablesUnreadable =
    "Connexions illisibles : les tables TCP du noyau (/proc/net/tcp, /proc/net/tcp6) ne "
    "peuvent pas être lues.";

// The established TCP connections with their owning processes, by the list's
// rules. The kernel's tables under `proc` are the source, each socket's owner
// found among the processes' open descriptors; tables that cannot be read are
// a failure, never an empty list.
std::expected<std::vector<NetConnection>, std::string> list_connections(
    const std::filesystem::path& proc = "/proc");

}  // namespace talvo
