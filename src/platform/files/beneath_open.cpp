#include "platform/files/beneath_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

std::vector<std::string_view> names_of(std::string_view relative) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    names.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

// Every name plain: nothing outside the start folder can be reached.
bool all_plain(std::span<const std::string_view> names) {
  return std::ranges::all_of(names, [](std::string_view name) { return is_plain_name(name); });
}

// Looked at before it is opened, so that no FIFO or device is ever opened,
// then checked to be what was looked at.
std::expected<Descriptor, int> open_regular_in(int folder, const std::string& name) {
  struct stat before {};
  if (::fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  if (S_ISLNK(before.st_mode)) return std::unexpected(ELOOP);
  if (!S_ISREG(before.st_mode)) return std::unexpected(EISDIR);
  const int fd =
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  Descriptor file(fd);
  struct stat after {};
  if (::fstat(fd, &after) != 0) return std::unexpected(errno);
  if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
    return std::unexpected(ESTALE);
  }
  return file;
}

}  // namespace

std::expected<FileBeneath, int> open_file_beneath(int start, std::string_view relative) {
  const std::vector<std::string_view> names = names_of(relative);
  if (!all_plain(names)) return std::unexpected(ENOENT);
  const std::size_t slash = relative.rfind('/');
  const std::string_view folder_part =
      slash == std::string_view::npos ? std::string_view(".") : relative.substr(0, slash);
  FileBeneath found;
  std::expected<Descriptor, int> folder =
      open_folder_without_links(start, folder_part, &found.folders);
  if (!folder) return std::unexpected(folder.error());
  found.name = std::string(names.back());
  std::expected<Descriptor, int> file = open_regular_in(folder->get(), found.name);
  if (!file) return std::unexpected(file.error());
  found.folder = std::move(*folder);
  found.file = std::move(*file);
  return found;
}

std::expected<Descriptor, int> open_folder_beneath(int start, std::string_view relative) {
  if (relative.empty()) return open_folder_without_links(start, ".");
  if (!all_plain(names_of(relative))) return std::unexpected(ENOENT);
  return open_folder_without_links(start, relative);
}

}  // namespace talvo::platform
