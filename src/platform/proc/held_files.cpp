#include "platform/proc/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"
#include "platform/proc/proc_text.h"
#include "platform/proc/process_id.h"
#include "platform/proc/process_ids.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

// Far above the maps of a large program (a browser maps some thousands).
constexpr std::size_t kMapsCap = 64 * 1024 * 1024;

FileIdentity held_identity(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// "fd:01": major and minor in hexadecimal.
std::optional<std::uint64_t> device_number(std::string_view text) {
  const std::vector<std::string_view> parts = split_list(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto major = whole_number<unsigned>(parts[0], 16);
  const auto minor = whole_number<unsigned>(parts[1], 16);
  if (!major || !minor) return std::nullopt;
  return static_cast<std::uint64_t>(::makedev(*major, *minor));
}

// A start is taken this much earlier than /proc tells it: start times are
// rounded down to clock ticks, file times to the kernel's coarse clock.
constexpr WallNanos kStartMargin = 1'000'000'000;

// Far above a stat or status text.
constexpr std::size_t kStatusCap = 64 * 1024;

// Only these say that a process ended while it was read.
bool means_ended(int error) {
  return error == ENOENT || error == ESRCH;
}

bool is_refusal(int error) {
  return error == EACCES || error == EPERM;
}

// Whether what a process holds could be read. Its descriptors are what
// tells: a listing refused (a non-dumpable program) or failed for any reason
// but its end leaves it unread. Its working folder, root and maps need the
// same access as the descriptors' links, so only their other failures count.
class ProcessReading {
 public:
  void note_descriptors(int error) {
    if (!means_ended(error)) unread_ = true;
  }
  void note_links(int error) {
    if (!means_ended(error) && !is_refusal(error)) unread_ = true;
  }
  bool unread() const { return unread_; }

 private:
  bool unread_ = false;
};

// What each descriptor leads to, followed there. A descriptor whose file
// cannot be looked at lies on a file system this process cannot look into
// either, where no file it cleans can be. This process's own open folders
// are the handles of its walks, which stand in the very folders a clean
// empties: they hold nothing.
void add_open_files(int process, bool own, FileIdentitySet& held, ProcessReading& reading) {
  std::expected<FolderListing, int> listing = open_listing(process, "fd");
  if (!listing) return reading.note_descriptors(listing.error());
  for (;;) {
    const std::expected<std::optional<ListedName>, int> entry = listing->next();
    if (!entry) return reading.note_descriptors(entry.error());
    if (!*entry) return;
    const char* name = (*entry)->name.data();
    struct stat info {};
    if (::fstatat(listing->handle(), name, &info, 0) == 0 && !(own && S_ISDIR(info.st_mode))) {
      held.insert(held_identity(info));
    }
  }
}

// The working folder or the root a process stands in (a chroot's folder).
void add_folder(int process, const char* link, FileIdentitySet& held, ProcessReading& reading) {
  struct stat info {};
  if (::fstatat(process, link, &info, 0) == 0) {
    held.insert(held_identity(info));
  } else {
    reading.note_links(errno);
  }
}

void add_mapped_files(int process, FileIdentitySet& held, std::unordered_set<std::string>& paths,
                      ProcessReading& reading) {
  const std::expected<std::string, ReadFailure> text =
      read_file_at(process, "maps", {.cap = kMapsCap});
  if (!text) return reading.note_links(text.error().error_code);
  for (const std::string_view line : text_lines(*text)) {
    const std::optional<MappedFile> mapped = parse_maps_line(line);
    if (!mapped) continue;
    held.insert(mapped->identity);
    if (!mapped->path.empty()) paths.emplace(mapped->path);
  }
}

WallNanos nanos_of_clock(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<WallNanos>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A start time in ticks after boot on the system's clock, a margin earlier.
WallNanos started_at(std::uint64_t start_ticks) {
  const auto per_second = static_cast<WallNanos>(clock_ticks_per_second());
  const WallNanos since_boot =
      static_cast<WallNanos>(start_ticks) / per_second * 1'000'000'000 +
      static_cast<WallNanos>(start_ticks) % per_second * 1'000'000'000 / per_second;
  const WallNanos boot = nanos_of_clock(CLOCK_REALTIME) - nanos_of_clock(CLOCK_BOOTTIME);
  return boot + since_boot - kStartMargin;
}

// The process as an unreadable holder, when it is one of those asked for;
// none when it is another user's or has ended. A start that cannot be read
// is taken as the earliest, and a user that cannot be read as the one asked for.
std::optional<UnreadableHolder> unreadable_holder(int process, std::uint32_t pid,
                                                  std::optional<std::uint32_t> holders_of) {
  const std::expected<std::string, ReadFailure> stat =
      read_file_at(process, "stat", {.cap = kStatusCap});
  if (!stat && means_ended(stat.error().error_code)) return std::nullopt;
  const std::optional<StatFields> fields = stat ? parse_stat_line(*stat) : std::nullopt;
  if (holders_of) {
    const std::expected<std::string, ReadFailure> status =
        read_file_at(process, "status", {.cap = kStatusCap});
    if (!status && means_ended(status.error().error_code)) return std::nullopt;
    const std::optional<UserIds> ids = status ? parse_user_ids(*status) : std::nullopt;
    if (ids && ids->real != *holders_of && ids->effective != *holders_of) return std::nullopt;
  }
  return UnreadableHolder{pid, fields ? started_at(fields->start_ticks) : 0};
}

class HostProcessFolders final : public ProcessFolderOpener {
 public:
  std::expected<Descriptor, int> open(const std::filesystem::path& folder) override {
    return open_folder(kWorkingFolder, folder.native());
  }
};

}  // namespace

std::optional<MappedFile> parse_maps_line(std::string_view line) {
  // address perms offset device inode [path]; the path may hold blanks.
  std::string_view rest = line;
  std::vector<std::string_view> fields;
  for (int field = 0; field < 5; ++field) {
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    const std::size_t end = std::min(rest.size(), rest.find(' '));
    if (end == 0) return std::nullopt;
    fields.push_back(rest.substr(0, end));
    rest = rest.substr(end);
  }
  const std::optional<std::uint64_t> device = device_number(fields[3]);
  const std::optional<std::uint64_t> inode = whole_number<std::uint64_t>(fields[4]);
  if (!device || !inode) return std::nullopt;
  if (*inode == 0) return std::nullopt;
  std::string_view path = trim_blanks(rest);
  if (!path.starts_with('/')) path = {};
  const std::string_view perms = fields[0 + 1];
  const bool shared_writable = perms.size() == 4 && perms[1] == 'w' && perms[3] == 's';
  return MappedFile{{*device, *inode}, path, shared_writable};
}

std::expected<HeldFiles, std::string> read_held_files(std::optional<std::uint32_t> holders_of,
                                                      const std::filesystem::path& root) {
  const std::expected<std::vector<std::uint32_t>, int> pids = list_process_ids(root);
  if (!pids) return std::unexpected(os_error_text(pids.error()));
  const std::shared_ptr<ProcessFolderOpener> folders = in_place<ProcessFolderOpener>();
  const auto own_pid = static_cast<std::uint32_t>(current_process_id());
  HeldFiles held;
  std::unordered_set<std::string> mapped_paths;
  for (const std::uint32_t pid : *pids) {
    const std::expected<Descriptor, int> opened = folders->open(root / std::to_string(pid));
    if (!opened) {
      // Nothing of it can be read, neither its start nor its user.
      if (!means_ended(opened.error())) held.unreadable.push_back({pid, 0});
      continue;
    }
    const Descriptor& process = *opened;
    ProcessReading reading;
    add_open_files(process.get(), pid == own_pid, held.files, reading);
    add_folder(process.get(), "cwd", held.files, reading);
    add_folder(process.get(), "root", held.files, reading);
    add_mapped_files(process.get(), held.files, mapped_paths, reading);
    if (!reading.unread()) continue;
    if (auto holder = unreadable_holder(process.get(), pid, holders_of)) {
      held.unreadable.push_back(*holder);
    }
  }
  for (const std::string& path : mapped_paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) held.files.insert(held_identity(info));
  }
  return held;
}

std::shared_ptr<ProcessFolderOpener> ProcessFolderOpener::host() {
  return std::make_shared<HostProcessFolders>();
}

}  // namespace talvo::platform
