/*
 * Reads, from one process's /proc folder, the regular files it holds open and the files it has
 * mapped shared and writable. For descriptors, the link target is read first so `wanted` can
 * filter by path, then stat follows the link and fdinfo supplies the access mode. Maps lines go
 * through parse_maps_line and are kept once per identity.
 */
#include "platform/proc/process_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"
#include "platform/files/link_target.h"
#include "platform/proc/held_files.h"
#include "platform/proc/proc_text.h"
#include "platform/proc/process_ids.h"

namespace talvo::platform {
namespace {

// Far above an fdinfo text, which holds a few short lines.
constexpr std::size_t kFdinfoBytes = 4096;
// Far above the maps of a large program (a browser maps some thousands).
constexpr std::size_t kMapsBytes = 64 * 1024 * 1024;

FileIdentity identity_in_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// An invalid fdinfo descriptor or a failed read gives none, which the caller turns into not for
// writing.
std::optional<std::string> fdinfo_text(const Descriptor& infos, const char* name) {
  if (!infos.valid()) return std::nullopt;
  std::expected<std::string, ReadFailure> text =
      read_file_at(infos.get(), name, {.cap = kFdinfoBytes, .follow_links = false});
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<bool> fdinfo_opens_for_writing(std::string_view fdinfo) {
  const std::optional<std::string_view> flags = key_value(fdinfo, "flags");
  if (!flags) return std::nullopt;
  // The flags are octal: "0100002" masked with O_ACCMODE gives 2, which is O_RDWR on Linux, so it
  // counts as writing.
  const std::optional<unsigned> mode = whole_number<unsigned>(*flags, 8);
  if (!mode) return std::nullopt;
  const unsigned access = *mode & O_ACCMODE;
  return access == O_WRONLY || access == O_RDWR;
}

std::expected<std::vector<DescriptorFile>, std::string> read_open_files(
    std::uint32_t pid, const std::function<bool(std::string_view path)>& wanted,
    const std::filesystem::path& root) {
  const std::filesystem::path folder = root / std::to_string(pid);
  const std::expected<Descriptor, int> process = open_folder(kWorkingFolder, folder.native());
  if (!process) return std::unexpected(os_error_text(process.error()));
  // fdinfo is optional: when it cannot be opened, files are still listed, only marked as not for
  // writing.
  const Descriptor infos = open_folder(process->get(), "fdinfo").value_or(Descriptor());
  std::expected<FolderListing, int> listing = open_listing(process->get(), "fd");
  // Without the fd listing nothing can be told, so its failure, such as a refusal for another
  // user's process, fails the whole call.
  if (!listing) return std::unexpected(os_error_text(listing.error()));
  std::vector<DescriptorFile> files;
  for (;;) {
    const std::expected<std::optional<ListedName>, int> entry = listing->next();
    // A read error midway discards the files gathered so far.
    if (!entry) return std::unexpected(os_error_text(entry.error()));
    if (!*entry) return files;
    const char* name = (*entry)->name.data();
    std::expected<std::string, int> path = read_link_at(listing->handle(), name);
    // An unreadable or empty link target is skipped, and a path `wanted` rejects is never stat'ed.
    if (!path || path->empty() || (wanted && !wanted(*path))) continue;
    struct stat info {};
    // Each entry leads to what the descriptor holds; stat follows it there.
    if (::fstatat(listing->handle(), name, &info, 0) != 0) continue;  // closed meanwhile
    if (!S_ISREG(info.st_mode)) continue;
    const std::optional<std::string> fdinfo = fdinfo_text(infos, name);
    const std::optional<bool> writes = fdinfo ? fdinfo_opens_for_writing(*fdinfo) : std::nullopt;
    // A descriptor whose mode is unknown counts as not for writing.
    files.push_back({identity_in_stat(info), std::move(*path), writes.value_or(false)});
  }
}

std::expected<std::vector<DescriptorFile>, std::string> read_shared_writable_maps(
    std::uint32_t pid, const std::function<bool(std::string_view path)>& wanted,
    const std::filesystem::path& root) {
  const std::expected<Descriptor, int> process =
      open_folder(kWorkingFolder, (root / std::to_string(pid)).native());
  if (!process) return std::unexpected(os_error_text(process.error()));
  const std::expected<std::string, ReadFailure> text =
      read_file_at(process->get(), "maps", {.cap = kMapsBytes});
  if (!text) return std::unexpected(text.error().text);
  std::vector<DescriptorFile> files;
  for (const std::string_view line : text_lines(*text)) {
    const std::optional<MappedFile> mapped = parse_maps_line(line);
    // Only shared writable mappings with a path count, so anonymous and private ones never reach
    // `wanted`.
    if (!mapped || !mapped->shared_writable || mapped->path.empty()) continue;
    if (wanted && !wanted(mapped->path)) continue;
    // A file mapped in several regions is kept once, by identity, with the path of its first line.
    const bool known = std::ranges::any_of(
        files, [&](const DescriptorFile& file) { return file.identity == mapped->identity; });
    if (!known) files.push_back({mapped->identity, std::string(mapped->path), true});
  }
  return files;
}

std::vector<std::uint32_t> process_ids_of_user(std::uint32_t uid,
                                               const std::filesystem::path& root) {
  std::vector<std::uint32_t> pids;
  const std::expected<std::vector<std::uint32_t>, int> listed = list_process_ids(root);
  // An unlistable /proc yields an empty list, which looks the same as a user with no processes.
  if (!listed) return pids;
  for (const std::uint32_t pid : *listed) {
    struct stat info {};
    if (::stat((root / std::to_string(pid)).c_str(), &info) != 0) continue;  // ended meanwhile
    // Ownership is the owner of the /proc/<pid> folder, not the ids in its status file.
    if (info.st_uid == uid) pids.push_back(pid);
  }
  return pids;
}

}  // namespace talvo::platform
