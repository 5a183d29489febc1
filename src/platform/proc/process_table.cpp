/*
 * Builds a snapshot of running processes from a proc-style folder, plus a few machine-wide
 * figures. Each numeric subfolder is opened once as a descriptor, and its stat, statm, exe link,
 * status, cmdline, cgroup and io files are read relative to it. stat is the only file an entry
 * cannot do without; every other file just leaves its fields at their defaults. The parsers are
 * separate functions that take text, so the readers only fetch files and delegate. kill_process
 * checks a listed start time against a pidfd before it signals.
 */
#include "platform/proc/process_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_opener.h"
#include "platform/files/link_target.h"
#include "platform/proc/proc_text.h"
#include "platform/proc/process_ids.h"

namespace talvo::platform {
namespace {

constexpr std::uint64_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

// What the kernel adds to the exe link of a file no longer linked.
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Far above a process's stat, status or io file.
constexpr std::size_t kProcessFileCap = 64 * 1024;

// Any ReadFailure from read_file becomes none, so callers can't tell a missing file from an
// unreadable one.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::expected<std::string, ReadFailure> text = read_file(path, {.cap = kProcessFileCap});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// One file of the process folder, which holds the process whatever its id
// comes to name later.
std::optional<std::string> read_small_file_at(const Descriptor& folder, const char* name) {
  std::expected<std::string, ReadFailure> text =
      read_file_at(folder.get(), name, {.cap = kProcessFileCap});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Root's and writable by no one else, so only root could have put it there.
bool is_roots_alone(const struct stat& status) {
  // Group or other write permission would let a user other than root alter the file, so either bit
  // disqualifies it even when root owns it.
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file the process runs, whatever its path names now: the exe link of its
// folder leads to it even once it is renamed or replaced.
bool runs_system_program(const Descriptor& folder, std::string_view executable) {
  // An empty executable (a kernel thread or an unreadable link) or one outside the system folders
  // is never a system program.
  if (executable.empty() || !is_system_program_path(executable)) return false;
  struct stat status {};
  // Flags 0 makes fstatat follow the link; a failure, such as the process being gone or access
  // being denied, counts as not a system program.
  if (::fstatat(folder.get(), "exe", &status, 0) != 0) return false;
  if (!S_ISREG(status.st_mode) || !is_roots_alone(status)) return false;
  // Paths under /opt also require /opt itself to be root's alone; the other folders are accepted
  // on the file's own check.
  if (!executable.starts_with("/opt/")) return true;
  struct stat opt {};
  return ::stat("/opt", &opt) == 0 && is_roots_alone(opt);
}

// Whether the exe link's text is the path of the running file itself, so
// that a " (deleted)" at its end belongs to the name.
bool link_names_running_file(const Descriptor& folder, const ProcessInfo& info) {
  // Without the suffix there is nothing ambiguous, so the text is taken as the name.
  if (!info.executable.ends_with(kDeletedSuffix)) return true;
  struct stat running {};
  struct stat named {};
  // With the suffix, the text names the running file only if stat on it finds the same device and
  // inode as the exe link. For example, a binary really named "tool (deleted)" matches, while a
  // replaced /usr/bin/tool shows "/usr/bin/tool (deleted)", which stat fails to find.
  return ::fstatat(folder.get(), "exe", &running, 0) == 0 &&
         ::stat(info.executable.c_str(), &named) == 0 && running.st_dev == named.st_dev &&
         running.st_ino == named.st_ino;
}

std::optional<ProcessInfo> read_process(const std::filesystem::path& path, std::uint32_t pid) {
  const std::expected<Descriptor, int> opened = open_folder(kWorkingFolder, path.native());
  // A process gone before its folder opens yields none.
  if (!opened) return std::nullopt;
  const Descriptor& folder = *opened;
  const std::optional<std::string> stat = read_small_file_at(folder, "stat");
  const std::optional<StatFields> fields = stat ? parse_stat_line(*stat) : std::nullopt;
  // A missing or malformed stat drops the process, while every later file only leaves its fields
  // at their defaults.
  if (!fields) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.kernel_thread = (fields->flags & kKernelThreadFlag) != 0;
  info.start_ticks = fields->start_ticks;
  info.cpu_ticks = fields->cpu_ticks;
  // Z is a zombie and X a dead task; both count as ended.
  info.ended = fields->state == 'Z' || fields->state == 'X';
  // A process that ends between its stat and its statm holds nothing.
  const std::optional<std::string> statm = read_small_file_at(folder, "statm");
  // statm counts pages, so the count is scaled by the page size. For example, 2500 resident pages
  // at 4096 bytes give 10,240,000 bytes; a missing statm gives 0.
  info.resident_bytes = (statm ? parse_statm_resident(*statm) : std::nullopt).value_or(0) *
                        static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Kernel threads have no executable, so their link is not read and the name falls back to comm.
  if (!info.kernel_thread) info.executable = read_link_at(folder.get(), "exe").value_or("");
  // Computed once, because both the displayed name and the replaced check below depend on it.
  const bool names_running_file = link_names_running_file(folder, info);
  info.name = info.executable.empty() ? fields->comm
                                      : executable_file_name(info.executable, names_running_file);
  // A replaced executable is no longer the system's file its path names.
  const bool replaced = info.executable.ends_with(kDeletedSuffix) && !names_running_file;
  // A replaced binary is never a system program, even if a root-owned file now sits at its old
  // path.
  info.system_program = !replaced && runs_system_program(folder, info.executable);
  if (const std::optional<std::string> status = read_small_file_at(folder, "status")) {
    info.owner = parse_user_ids(*status);
    const std::optional<std::string_view> parent = key_value(*status, "PPid");
    // A PPid that is not a whole number leaves parent_pid at 0, the same as a missing line.
    if (parent) info.parent_pid = whole_number<std::uint32_t>(*parent).value_or(0);
  }
  if (const std::optional<std::string> arguments = read_small_file_at(folder, "cmdline")) {
    info.command_line = parse_command_line(*arguments);
  }
  if (const std::optional<std::string> cgroup = read_small_file_at(folder, "cgroup")) {
    info.system_service = names_system_service(*cgroup);
  }
  if (const std::optional<std::string> io = read_small_file_at(folder, "io")) {
    // Both rchar and wchar must parse, or both counters stay none.
    if (const auto counters = parse_io_counters(*io)) {
      info.bytes_read = counters->first;
      info.bytes_written = counters->second;
    }
  }
  return info;
}

int open_process_pidfd(std::uint32_t pid) {
  // Calls pidfd_open directly and returns the raw result, which is -1 with errno set on failure.
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

}  // namespace

std::string executable_file_name(std::string_view link_text, bool link_names_running_file) {
  // The suffix is stripped only when the text doesn't name the running file. For example,
  // "/usr/bin/tool (deleted)" gives "tool" when the flag is false and "tool (deleted)" when it is
  // true.
  if (!link_names_running_file && link_text.ends_with(kDeletedSuffix)) {
    link_text.remove_suffix(kDeletedSuffix.size());
  }
  // When there is no slash, rfind's npos plus one wraps to 0, so the text is returned whole.
  return std::string(link_text.substr(link_text.rfind('/') + 1));
}

std::optional<UserIds> parse_user_ids(std::string_view status) {
  const std::optional<std::string_view> line = key_value(status, "Uid");
  if (!line) return std::nullopt;
  const std::vector<std::string_view> fields = split_blanks(*line);
  // Exactly four ids are required; more or fewer reject the line rather than guessing which id is
  // which.
  if (fields.size() != 4) return std::nullopt;
  UserIds ids;
  std::uint32_t* const slots[] = {&ids.real, &ids.effective, &ids.saved, &ids.file_system};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::optional<std::uint32_t> id = whole_number<std::uint32_t>(fields[i]);
    if (!id) return std::nullopt;
    *slots[i] = *id;
  }
  return ids;
}

bool is_system_program_path(std::string_view executable) {
  for (const std::string_view folder : {"/usr/", "/bin/", "/sbin/", "/opt/"}) {
    if (executable.starts_with(folder)) return true;
  }
  // /lib, /lib32, /lib64, /libx32: a folder whose name begins with lib.
  if (!executable.starts_with("/lib")) return false;
  // Looks for the slash that ends the first folder. For example, "/lib64/ld.so" has it at 6 with
  // more after it and counts, while "/lib64/" has nothing after it and does not.
  const std::size_t slash = executable.find('/', 1);
  return slash != std::string_view::npos && slash + 1 < executable.size();
}

bool is_owned_by(const ProcessInfo& process, std::uint32_t uid) {
  if (!process.owner) return false;
  const UserIds& ids = *process.owner;
  return ids.real == uid && ids.effective == uid && ids.saved == uid && ids.file_system == uid;
}

std::vector<std::string> parse_command_line(std::string_view text) {
  std::vector<std::string> arguments;
  // Only one trailing NUL is dropped, so "a\0b\0" and "a\0b" both give a and b, and a lone NUL
  // gives no arguments.
  if (text.ends_with('\0')) text.remove_suffix(1);
  if (text.empty()) return arguments;
  for (const std::string_view argument : split_list(text, '\0')) arguments.emplace_back(argument);
  return arguments;
}

bool names_system_service(std::string_view cgroup) {
  for (const std::string_view line : text_lines(cgroup)) {
    // "id:controllers:path"; the path may itself hold colons.
    const std::size_t first = line.find(':');
    // When there is no first colon, npos is passed as the start so that the second search also
    // fails and the line is skipped; adding 1 to npos would wrap to 0.
    const std::size_t second = line.find(':', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    // The unified hierarchy shows as "0::path" with empty controllers, and on v1 the systemd tree
    // is the "name=systemd" line. For example, "0::/system.slice/sshd.service" counts.
    const bool systemd_tree =
        (line.substr(0, first) == "0" && controllers.empty()) || controllers == "name=systemd";
    if (!systemd_tree) continue;
    // Only the exact names or a path under "/system.slice/" match, so "/system.slice2" does not.
    if (path == "/init.scope" || path == "/system.slice" || path.starts_with("/system.slice/")) {
      return true;
    }
  }
  return false;
}

std::optional<StatFields> parse_stat_line(std::string_view line) {
  // The name stands in parentheses and may itself hold blanks and parentheses.
  const std::size_t open = line.find('(');
  // rfind takes the last ')', so a name holding parentheses stays whole; the fields after it are
  // numbers and a state letter.
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  const std::vector<std::string_view> rest = split_blanks(line.substr(close + 1));
  // rest[0] is field 3 (state); field N is rest[N - 3].
  if (rest.size() < 22) return std::nullopt;
  // Fields 4, 9, 14, 15 and 22 are the parent id, the flags, user time, system time and start
  // time.
  const auto parent = whole_number<std::uint32_t>(rest[4 - 3]);
  const auto flags = whole_number<std::uint64_t>(rest[9 - 3]);
  const auto user = whole_number<std::uint64_t>(rest[14 - 3]);
  const auto system = whole_number<std::uint64_t>(rest[15 - 3]);
  const auto start = whole_number<std::uint64_t>(rest[22 - 3]);
  // The state must be one character, and any number that fails to parse rejects the whole line.
  if (rest[0].size() != 1 || !parent || !flags || !user || !system || !start) return std::nullopt;
  // For example, "42 (my (app)) S 1 ..." gives the comm "my (app)", the text between the first '('
  // and the last ')'.
  return StatFields{.comm = std::string(line.substr(open + 1, close - open - 1)),
                    .state = rest[0][0],
                    .parent_pid = *parent,
                    .flags = *flags,
                    .cpu_ticks = *user + *system,
                    .start_ticks = *start};
}

std::optional<std::uint64_t> parse_statm_resident(std::string_view text) {
  const std::vector<std::string_view> fields = split_blanks(text);
  if (fields.size() < 2) return std::nullopt;
  // The first number is the total size; only the second, resident pages, is used.
  return whole_number<std::uint64_t>(fields[1]);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_io_counters(std::string_view text) {
  std::optional<std::uint64_t> read;
  std::optional<std::uint64_t> written;
  const std::vector<std::string_view> fields = split_blanks(text);
  // Each label is matched with the number after it; a label in the last position has no value and
  // is not read.
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    if (fields[i] == "rchar:") read = whole_number<std::uint64_t>(fields[i + 1]);
    if (fields[i] == "wchar:") written = whole_number<std::uint64_t>(fields[i + 1]);
  }
  // Both values must be present; a repeated label overwrites the earlier value.
  if (!read || !written) return std::nullopt;
  return std::pair{*read, *written};
}

std::vector<ProcessInfo> list_processes(const std::filesystem::path& root) {
  std::vector<ProcessInfo> table;
  // If root can't be listed, the result is an empty table, indistinguishable from having no
  // processes.
  const std::expected<std::vector<std::uint32_t>, int> pids = list_process_ids(root);
  if (!pids) return table;
  for (const std::uint32_t pid : *pids) {
    // A process that ends while it is read is simply missing.
    if (std::optional<ProcessInfo> info = read_process(root / std::to_string(pid), pid)) {
      table.push_back(std::move(*info));
    }
  }
  return table;
}

std::optional<StatFields> read_stat_fields(std::uint32_t pid, const std::filesystem::path& root) {
  // Reads only stat, skipping the other files read_process opens.
  const std::expected<Descriptor, int> opened =
      open_folder(kWorkingFolder, (root / std::to_string(pid)).native());
  if (!opened) return std::nullopt;
  const Descriptor& folder = *opened;
  const std::optional<std::string> stat = read_small_file_at(folder, "stat");
  return stat ? parse_stat_line(*stat) : std::nullopt;
}

std::optional<ProcessInfo> read_process_info(std::uint32_t pid, const std::filesystem::path& root) {
  return read_process(root / std::to_string(pid), pid);
}

std::optional<MemoryTotals> parse_meminfo(std::string_view text) {
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> available;
  const std::vector<std::string_view> fields = split_blanks(text);
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    if (fields[i] == "MemTotal:") total = whole_number<std::uint64_t>(fields[i + 1]);
    if (fields[i] == "MemAvailable:") available = whole_number<std::uint64_t>(fields[i + 1]);
  }
  if (!total || !available) return std::nullopt;
  // meminfo reports kB, so each value is multiplied by 1024. For example, "MemTotal: 16384000 kB"
  // gives 16,777,216,000 bytes.
  return MemoryTotals{*total * 1024, *available * 1024};
}

std::optional<MemoryTotals> read_memory_totals(const std::filesystem::path& root) {
  const std::optional<std::string> text = read_small_file(root / "meminfo");
  return text ? parse_meminfo(*text) : std::nullopt;
}

std::optional<CpuTimes> parse_cpu_times(std::string_view stat_text) {
  // Only the first line, the aggregate "cpu" row, is used; per-CPU rows follow it.
  const std::string_view line = stat_text.substr(0, stat_text.find('\n'));
  const std::vector<std::string_view> fields = split_blanks(line);
  // At least four numbers must follow the label.
  if (fields.size() < 5 || fields[0] != "cpu") return std::nullopt;
  CpuTimes times;
  // user nice system idle iowait irq softirq steal; guest times are inside user.
  for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
    const std::optional<std::uint64_t> value = whole_number<std::uint64_t>(fields[i]);
    if (!value) return std::nullopt;
    times.total += *value;
    // Fields 4 and 5 are idle and iowait, the only ones not counted as busy. For example, "cpu 100
    // 0 50 800 50" gives a total of 1000 and busy time of 150.
    if (i != 4 && i != 5) times.busy += *value;
  }
  return times;
}

std::optional<CpuTimes> read_cpu_times(const std::filesystem::path& root) {
  const std::optional<std::string> text = read_small_file(root / "stat");
  return text ? parse_cpu_times(*text) : std::nullopt;
}

unsigned logical_processors() {
  // hardware_concurrency returns 0 when the count is unknown, so the result is never below 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t clock_ticks_per_second() {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // sysconf returns -1 on failure, and 100 is used as the rate in that case.
  return ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
}

std::uint64_t ticks_since_boot() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const std::uint64_t per_second = clock_ticks_per_second();
  // Seconds and nanoseconds are converted separately so the fraction isn't lost. For example, 12.5
  // s at 100 ticks per second gives 1200 + 50 = 1250 ticks.
  return static_cast<std::uint64_t>(now.tv_sec) * per_second +
         static_cast<std::uint64_t>(now.tv_nsec) * per_second / 1'000'000'000;
}

std::chrono::nanoseconds own_thread_cpu_time() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  // The seconds and nanoseconds parts are summed into one nanosecond duration.
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

std::uint32_t own_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t own_user_id() {
  return static_cast<std::uint32_t>(::getuid());
}

std::expected<void, std::string> kill_process(std::uint32_t pid, std::uint64_t start_ticks) {
  const Descriptor pidfd(open_process_pidfd(pid));
  // A failure, for example when no process has this id, returns the text for the current errno.
  if (!pidfd.valid()) return std::unexpected(last_os_error_text());
  // The descriptor holds on to whatever process has the id now: check it is
  // still the one that was listed before signalling it.
  const std::optional<std::string> stat =
      read_small_file(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  const std::optional<StatFields> fields = stat ? parse_stat_line(*stat) : std::nullopt;
  // A vanished process or a different start time reports ESRCH. For example, a listed start of
  // 5000 against a stat showing 9000 means the id now names another process.
  if (!fields || fields->start_ticks != start_ticks) return std::unexpected(os_error_text(ESRCH));
  // Signalling through the pidfd rather than by id reaches only the process the descriptor was
  // opened on.
  if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return {};
}

}  // namespace talvo::platform
