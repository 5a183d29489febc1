#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

inline constexpr std::string_view kConnectionsScript =
    R"ps(Get-NetTCPConnection -State Established -ErrorAction SilentlyContinue | ForEach-Object { "$($_.RemoteAddress)|$($_.RemotePort)|$($_.State)|$($_.OwningProcess)" })ps";

// The established TCP connections with their owning processes, by the list's
// rules; empty when nothing can be read. The kernel's tables under `proc`
// are the source, each socket's owner found among the processes' open
// descriptors; where the tables are missing, the PowerShell script.
std::vector<NetConnection> list_connections(const std::filesystem::path& proc = "/proc");

}  // namespace talvo
