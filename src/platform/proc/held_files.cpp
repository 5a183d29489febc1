#include "platform/proc/held_files.h"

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
#include "platform/proc/process_ids.h"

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

// What each descriptor leads to, followed there.
void add_open_files(int process, FileIdentitySet& held) {
  std::expected<FolderListing, int> listing = open_listing(process, "fd");
  if (!listing) return;
  for (;;) {
    const std::expected<std::optional<ListedName>, int> entry = listing->next();
    if (!entry || !*entry) return;
    const char* name = (*entry)->name.data();
    struct stat info {};
    if (::fstatat(listing->handle(), name, &info, 0) == 0) {
      held.insert(held_identity(info));
    }
  }
}

// The working folder or the root a process stands in (a chroot's folder).
void add_folder(int process, const char* link, FileIdentitySet& held) {
  struct stat info {};
  if (::fstatat(process, link, &info, 0) == 0) held.insert(held_identity(info));
}

void add_mapped_files(int process, FileIdentitySet& held, std::unordered_set<std::string>& paths) {
  const std::expected<std::string, ReadFailure> text =
      read_file_at(process, "maps", {.cap = kMapsCap});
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
  const std::expected<std::vector<std::uint32_t>, int> pids = list_process_ids(root);
  if (!pids) return std::unexpected(os_error_text(pids.error()));
  FileIdentitySet held;
  std::unordered_set<std::string> mapped_paths;
  for (const std::uint32_t pid : *pids) {
    const Descriptor process(
        ::open((root / std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process.valid()) continue;  // ended meanwhile
    add_open_files(process.get(), held);
    add_folder(process.get(), "cwd", held);
    add_folder(process.get(), "root", held);
    add_mapped_files(process.get(), held, mapped_paths);
  }
  for (const std::string& path : mapped_paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) held.insert(held_identity(info));
  }
  return held;
}

}  // namespace talvo::platform
