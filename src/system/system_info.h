#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/proc/process_table.h"

namespace talvo {

// One process with its CPU use over the sampling interval, in percent of one
// logical processor.
struct ProcessLoad {
  platform::ProcessInfo process{};
  double cpu_percent = 0.0;
};

// The machine as two readings of /proc some time apart show it.
struct SystemLoad {
  platform::MemoryTotals memory{};  // zeros when /proc/meminfo cannot be read
  bool memory_read = false;
  double cpu_percent = 0.0;  // the whole machine's CPU use
  unsigned processors = 1;
  std::vector<ProcessLoad> processes{};  // those of the second reading
};

// One reading of the process table, the memory and the CPU times.
struct SystemReading {
  std::chrono::steady_clock::time_point taken;
  std::vector<platform::ProcessInfo> processes{};
  std::optional<platform::MemoryTotals> memory{};
  std::optional<platform::CpuTimes> cpu{};
};

// CPU use between the two readings. A process that was not in the first
// reading (or whose id was reused since) counts as idle.
SystemLoad system_load_between(const SystemReading& before, const SystemReading& after,
                               std::uint64_t ticks_per_second, unsigned processors);

// Reads, waits `pause`, reads again.
SystemLoad sample_system_load(std::chrono::milliseconds pause);

// One mounted disk with its space.
struct DiskInfo {
  std::string mount{};  // the mount point's bytes
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  bool removable = false;
};

// The block-device mounts with their space; a mount whose space cannot be read
// counts as 0 bytes.
std::vector<DiskInfo> system_disks();

}  // namespace talvo
