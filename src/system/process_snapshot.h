#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc/protected_processes.h"
#include "store/command_records.h"
#include "system/system_info.h"

namespace talvo {

// How many command lines a row carries.
inline constexpr std::size_t kShownCommandLines = 5;

// All processes of one exact program name (case kept) with their sums.
struct ProcessGroup {
  std::string name{};
  std::uint64_t memory_bytes = 0;
  double cpu_percent = 0.0;  // of one logical processor
  std::uint32_t count = 0;
  std::vector<std::string> commands{};  // the first few, as text
};

// Drops groups under 1 MiB; CPU as a share of the whole machine.
std::vector<ProcessRow> group_processes(const std::vector<ProcessGroup>& groups,
                                        unsigned processors);

// The rows of the user's own programs, named as platform::program_name names
// them; protected processes, the web view's and the program's own are left out.
SystemSnapshot snapshot_of(const SystemLoad& load, std::uint64_t limit,
                           const platform::OwnProcess& own);

// Samples the machine over 200 ms.
SystemSnapshot take_system_snapshot(std::uint64_t limit);
SystemSnapshot system_snapshot_job(std::optional<std::uint64_t> limit);

}  // namespace talvo
