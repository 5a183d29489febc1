#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The four user ids of a process's "Uid:" line: real, effective, saved and
// file system.
struct UserIds {
  std::uint32_t real = 0;
  std::uint32_t effective = 0;
  std::uint32_t saved = 0;
  std::uint32_t file_system = 0;

  bool operator==(const UserIds&) const = default;
};

// The ids of a /proc/<pid>/status text; none when its "Uid:" line is missing
// or is not four whole numbers.
std::optional<UserIds> parse_user_ids(std::string_view status);

// One running process as /proc shows it at the moment it was read.
struct ProcessInfo {
  std::uint32_t pid = 0;
  // The executable's file name when it can be read (processes of our own
  // user), else the kernel's short name. Bytes, not text.
  std::string name;
  std::string executable;  // the executable's path; empty when it cannot be read
  // The arguments, the program's own first; empty for a kernel thread, a
  // process that has ended but not been waited for, or one it cannot be read for.
  std::vector<std::string> command_line{};
  // Its cgroup lies in the tree of the system's services (system.slice or
  // init.scope), so the system manager runs it for the machine, not for a user.
  bool system_service = false;
  // None when its status could not be read: such a process is nobody's, so
  // it is never taken for the user's own.
  std::optional<UserIds> owner;
  bool kernel_thread = false;
  std::uint32_t parent_pid = 0;  // 0 when it cannot be read
  // It has ended and waits for its parent to collect it: it runs no more,
  // and a signal to it changes nothing.
  bool ended = false;
  // Its executable is one of the system's programs (see
  // is_system_program_path), owned by root and writable by no one else.
  bool system_program = false;
  std::uint64_t start_ticks = 0;  // start time after boot, in clock ticks: tells reused ids apart
  std::uint64_t cpu_ticks = 0;    // user + system time, in clock ticks
  std::uint64_t resident_bytes = 0;  // from statm; 0 when it cannot be read
  // Every byte read and written through system calls since the process began;
  // none when /proc/<pid>/io cannot be read (other users' processes).
  std::optional<std::uint64_t> bytes_read;
  std::optional<std::uint64_t> bytes_written;
};

// True when every id of the process is `uid`: the user's own process, not
// one that runs with the rights of another (set-user-id) or whose owner is unknown.
bool is_owned_by(const ProcessInfo& process, std::uint32_t uid);

// Whether an executable's path lies in the system's program folders: /usr,
// /bin, /sbin, /lib* or /opt (whose owner the caller checks).
bool is_system_program_path(std::string_view executable);

// The file name in a process's exe link text. The kernel ends the text of an
// executable no longer linked with " (deleted)", which is dropped; a file
// really named so, which the text still names, keeps it.
std::string executable_file_name(std::string_view link_text, bool link_names_running_file);

// The NUL-separated arguments of a /proc/<pid>/cmdline text; a final NUL
// ends the last one, and a last one without it counts too.
std::vector<std::string> parse_command_line(std::string_view text);

// Whether a /proc/<pid>/cgroup text places the process in the system's
// services: its systemd hierarchy ("0::" of the unified tree, or the
// "name=systemd" one) is /init.scope or lies below /system.slice.
bool names_system_service(std::string_view cgroup);

// The fields of /proc/<pid>/stat that the table uses; none when the line is malformed.
struct StatFields {
  std::string comm;
  char state = 0;
  std::uint32_t parent_pid = 0;
  std::uint64_t flags = 0;
  std::uint64_t cpu_ticks = 0;
  std::uint64_t start_ticks = 0;
};
std::optional<StatFields> parse_stat_line(std::string_view line);

// The resident pages of a /proc/<pid>/statm text (its second number): the
// exact count that VmRSS and ps show, where stat's is an estimate.
std::optional<std::uint64_t> parse_statm_resident(std::string_view text);

// rchar and wchar of a /proc/<pid>/io text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_io_counters(std::string_view text);

// Every process, in increasing id order. `root` stands for /proc in tests.
std::vector<ProcessInfo> list_processes(const std::filesystem::path& root = "/proc");

// A process's stat line alone, far cheaper than the whole table entry;
// none when it is gone.
std::optional<StatFields> read_stat_fields(std::uint32_t pid,
                                           const std::filesystem::path& root = "/proc");

// One process as the table reads it; none when it is gone.
std::optional<ProcessInfo> read_process_info(std::uint32_t pid,
                                             const std::filesystem::path& root = "/proc");

struct MemoryTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
std::optional<MemoryTotals> parse_meminfo(std::string_view text);
std::optional<MemoryTotals> read_memory_totals(const std::filesystem::path& root = "/proc");

// The whole machine's CPU time from /proc/stat's first line, in clock ticks.
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};
std::optional<CpuTimes> parse_cpu_times(std::string_view stat_text);
std::optional<CpuTimes> read_cpu_times(const std::filesystem::path& root = "/proc");

unsigned logical_processors();
std::uint64_t clock_ticks_per_second();
// Now, in clock ticks since boot like a process's start time.
std::uint64_t ticks_since_boot();
// The processor time the calling thread has used.
std::chrono::nanoseconds own_thread_cpu_time();
std::uint32_t own_process_id();
std::uint32_t own_user_id();

// Ends the process by force through a process file descriptor, and only while
// the id still names the process that started at `start_ticks` (an id that was
// given to another process is left alone).
std::expected<void, std::string> kill_process(std::uint32_t pid, std::uint64_t start_ticks);

}  // namespace talvo::platform
