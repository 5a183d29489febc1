/*
 * Measures CPU use for the whole machine and for each process by comparing two readings of CPU
 * times, the process table and memory totals taken a pause apart. It also lists mounted disks with
 * their space. sample_system_load reads, sleeps, reads again and passes both readings to
 * system_load_between, which also accepts readings taken elsewhere.
 */
#include "system/system_info.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/drives/mount_table.h"

namespace talvo {
namespace {

SystemReading read_system() {
  SystemReading reading;
  reading.cpu = platform::read_cpu_times();
  reading.processes = platform::list_processes();
  reading.memory = platform::read_memory_totals();
  reading.taken = std::chrono::steady_clock::now();
  return reading;
}

}  // namespace

SystemLoad system_load_between(const SystemReading& before, const SystemReading& after,
                               std::uint64_t ticks_per_second, unsigned processors) {
  SystemLoad load;
  load.memory = after.memory.value_or(platform::MemoryTotals{});
  load.memory_read = after.memory.has_value();
  // A processor count of zero is stored as 1.
  load.processors = processors == 0 ? 1 : processors;
  // Machine CPU stays 0 when either reading lacks CPU times or the counters did not advance. For
  // example, busy 150→250 over total 1000→1400 gives 100·100/400 = 25%.
  if (before.cpu && after.cpu && after.cpu->total > before.cpu->total &&
      after.cpu->busy >= before.cpu->busy) {
    load.cpu_percent = 100.0 * static_cast<double>(after.cpu->busy - before.cpu->busy) /
                       static_cast<double>(after.cpu->total - before.cpu->total);
  }
  const double seconds = std::chrono::duration<double>(after.taken - before.taken).count();
  // The pointers point into before.processes, which outlives the loop below.
  std::map<std::uint32_t, const platform::ProcessInfo*> earlier;
  for (const platform::ProcessInfo& process : before.processes) earlier[process.pid] = &process;
  for (const platform::ProcessInfo& process : after.processes) {
    double percent = 0.0;
    const auto found = earlier.find(process.pid);
    // A pid counts only when its start time is unchanged, so a reused pid is idle. For example, 50
    // more ticks at 100 per second over 0.5 s gives 100%, and a process on several processors can
    // go above 100.
    if (found != earlier.end() && found->second->start_ticks == process.start_ticks &&
        process.cpu_ticks >= found->second->cpu_ticks && seconds > 0.0 && ticks_per_second > 0) {
      const double used = static_cast<double>(process.cpu_ticks - found->second->cpu_ticks) /
                          static_cast<double>(ticks_per_second);
      percent = 100.0 * used / seconds;
    }
    load.processes.push_back({process, percent});
  }
  return load;
}

SystemLoad sample_system_load(std::chrono::milliseconds pause) {
  const SystemReading before = read_system();
  std::this_thread::sleep_for(pause);
  const SystemReading after = read_system();
  return system_load_between(before, after, platform::clock_ticks_per_second(),
                             platform::logical_processors());
}

std::vector<DiskInfo> system_disks() {
  std::vector<DiskInfo> disks;
  for (const platform::MountedDisk& mount : platform::block_device_mounts()) {
    DiskInfo disk{.mount = mount.mount_point, .removable = mount.removable};
    std::error_code error;
    // The error_code form keeps an unreadable mount from throwing, and its sizes stay 0.
    const std::filesystem::space_info space = std::filesystem::space(mount.mount_point, error);
    if (!error) {
      disk.total_bytes = space.capacity;
      disk.available_bytes = space.available;
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

}  // namespace talvo
