#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/command_records.h"
#include "system/system_info.h"

namespace talvo {

// All processes of one exact name (case kept) with their sums.
struct ProcessGroup {
  std::string name{};
  std::uint64_t memory_bytes = 0;
  double cpu_percent = 0.0;  // of one logical processor
};

// Drops groups under 1 MiB; CPU as a share of the whole machine.
std::vector<ProcessRow> group_processes(const std::vector<ProcessGroup>& groups,
                                        unsigned processors);

SystemSnapshot snapshot_of(const SystemLoad& load, std::uint64_t limit, std::string_view own_stem);

// The lower-cased file name of the program's executable without extension;
// empty when it cannot be had.
std::string own_executable_stem();

// Samples the machine over 200 ms.
SystemSnapshot take_system_snapshot(std::uint64_t limit);
SystemSnapshot system_snapshot_job(std::optional<std::uint64_t> limit);

}  // namespace talvo
