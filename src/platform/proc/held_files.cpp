#include "platform/proc/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <unordered_set>
#include <vector>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_listing.h"
#include "platform/proc/proc_text.h"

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

bool is_process_name(std::string_view name) {
  return !name.starts_with('0') && whole_number<std::uint32_t>(name).has_value();
}

// What each descriptor leads to, followed there.
void add_open_files(int process, FileIdentitySet& held) {
  const int fd_folder = ::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_folder < 0) return;
  const FolderListing listing(fd_folder);
  if (listing.get() == nullptr) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    if (::fstatat(fd_folder, entry->d_name, &info, 0) == 0) held.insert(held_identity(info));
  }
}

void add_mapped_files(const std::filesystem::path& maps, FileIdentitySet& held,
                      std::unordered_set<std::string>& paths) {
  const std::expected<std::string, ReadFailure> text = read_file(maps, {.cap = kMapsCap});
  if (!text) return;
  for (const std::string_view line : text_lines(*text)) {
    const std::optional<MappedFile> mapped = parse_maps_line(line);
    if (!mapped) continue;
    held.insert(mapped->identity);
    if (!mapped->path.empty()) paths.emplace(mapped->path);
  }
}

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
  return MappedFile{{*device, *inode}, path};
}

std::expected<FileIdentitySet, std::string> read_held_files(const std::filesystem::path& root) {
  const int root_folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_folder < 0) return std::unexpected(last_os_error_text());
  const FolderListing listing(root_folder);
  if (listing.get() == nullptr) return std::unexpected(last_os_error_text());
  FileIdentitySet held;
  std::unordered_set<std::string> mapped_paths;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!is_process_name(entry->d_name)) continue;
    const Descriptor process(
        ::openat(root_folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process.valid()) continue;  // ended meanwhile
    add_open_files(process.get(), held);
    struct stat working {};
    if (::fstatat(process.get(), "cwd", &working, 0) == 0) held.insert(held_identity(working));
    add_mapped_files(root / entry->d_name / "maps", held, mapped_paths);
  }
  for (const std::string& path : mapped_paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) held.insert(held_identity(info));
  }
  return held;
}

}  // namespace talvo::platform
