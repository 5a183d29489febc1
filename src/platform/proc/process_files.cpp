#include "platform/proc/process_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/folder_listing.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

// Far above an fdinfo text, which holds a few short lines.
constexpr std::size_t kFdinfoBytes = 4096;

FileIdentity identity_in_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string link_text(int folder, const char* name) {
  std::array<char, 4096> target{};
  const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return {};
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// Read whole with one call: the kernel makes an fdinfo text at once.
std::optional<std::string> small_text_at(int folder, const std::string& name) {
  const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.valid()) return std::nullopt;
  std::string text(kFdinfoBytes, '\0');
  const ssize_t length = ::read(file.get(), text.data(), text.size());
  if (length < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

std::optional<bool> fdinfo_opens_for_writing(std::string_view fdinfo) {
  const std::optional<std::string_view> flags = key_value(fdinfo, "flags");
  if (!flags) return std::nullopt;
  const std::optional<unsigned> mode = whole_number<unsigned>(*flags, 8);
  if (!mode) return std::nullopt;
  const unsigned access = *mode & O_ACCMODE;
  return access == O_WRONLY || access == O_RDWR;
}

std::expected<std::vector<DescriptorFile>, std::string> read_open_files(
    std::uint32_t pid, const std::function<bool(std::string_view path)>& wanted,
    const std::filesystem::path& root) {
  const std::filesystem::path folder = root / std::to_string(pid);
  const Descriptor process(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!process.valid()) return std::unexpected(last_os_error_text());
  const Descriptor infos(::openat(process.get(), "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int fd_folder = ::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_folder < 0) return std::unexpected(last_os_error_text());
  const FolderListing listing(fd_folder);
  if (listing.get() == nullptr) return std::unexpected(last_os_error_text());
  std::vector<DescriptorFile> files;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    std::string path = link_text(fd_folder, entry->d_name);
    if (path.empty() || (wanted && !wanted(path))) continue;
    struct stat info {};
    // Each entry leads to what the descriptor holds; stat follows it there.
    if (::fstatat(fd_folder, entry->d_name, &info, 0) != 0) continue;  // closed meanwhile
    if (!S_ISREG(info.st_mode)) continue;
    const std::optional<std::string> fdinfo =
        infos.valid() ? small_text_at(infos.get(), entry->d_name) : std::nullopt;
    const std::optional<bool> writes = fdinfo ? fdinfo_opens_for_writing(*fdinfo) : std::nullopt;
    files.push_back({identity_in_stat(info), std::move(path), writes.value_or(false)});
  }
  return files;
}

std::vector<std::uint32_t> process_ids_of_user(std::uint32_t uid,
                                               const std::filesystem::path& root) {
  std::vector<std::uint32_t> pids;
  const int root_folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_folder < 0) return pids;
  const FolderListing listing(root_folder);
  if (listing.get() == nullptr) return pids;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    const std::optional<std::uint32_t> pid = whole_number<std::uint32_t>(name);
    if (!pid || name.starts_with('0')) continue;
    struct stat info {};
    if (::fstatat(root_folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode) && info.st_uid == uid) pids.push_back(*pid);
  }
  return pids;
}

}  // namespace talvo::platform
