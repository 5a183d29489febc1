#pragma once

#include <string_view>
#include <vector>

#include "platform/proc/process_table.h"
#include "platform/proc/protected_processes.h"
#include "store/command_records.h"

namespace talvo {

// The processes of the table whose program name (platform::program_name) is
// `lower` in lower case, less every protected process.
std::vector<platform::ProcessInfo> program_processes(
    const std::vector<platform::ProcessInfo>& table, std::string_view lower,
    const platform::OwnProcess& own);

// Ends by force every process of that program name (any letter case) and
// nothing else; a protected name is refused without looking.
KillReport kill_processes_by_name(std::string_view name);

}  // namespace talvo
