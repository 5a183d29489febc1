#include "platform/files/folder_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace talvo::platform {
namespace {

std::expected<Descriptor, int> opened(int fd) {
  if (fd < 0) return std::unexpected(errno);
  return Descriptor(fd);
}

// O_PATH needs only search rights on the way; the last folder is opened for
// reading, so that it can also be flushed.
std::expected<Descriptor, int> open_step(int base, const std::string& name, bool last,
                                         bool follow) {
  const int flags =
      (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  std::expected<Descriptor, int> opened_step = opened(::openat(base, name.c_str(), flags));
  // A link met with O_NOFOLLOW reads as "not a folder": tell it apart.
  struct stat info {};
  if (!opened_step && opened_step.error() == ENOTDIR && !follow &&
      ::fstatat(base, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return std::unexpected(ELOOP);
  }
  return opened_step;
}

std::expected<Descriptor, int> open_components(std::string_view path, bool follow) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::unexpected(ENOENT);
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) components.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::expected<Descriptor, int> folder =
      open_step(AT_FDCWD, path.front() == '/' ? "/" : ".", components.empty(), follow);
  for (std::size_t i = 0; folder && i < components.size(); ++i) {
    folder = open_step(folder->get(), components[i], i + 1 == components.size(), follow);
  }
  return folder;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::expected<Descriptor, int> open_folder_path(std::string_view path) {
  return open_components(path, true);
}

std::expected<Descriptor, int> open_folder_path_without_links(std::string_view path) {
  return open_components(path, false);
}

std::optional<std::string> path_of_open_folder(const Descriptor& folder) {
  if (!folder.valid()) return std::nullopt;
  const std::string link = "/proc/self/fd/" + std::to_string(folder.get());
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  // A folder that was removed meanwhile, or one outside this process's root.
  if (!target.starts_with('/') || target.ends_with(" (deleted)")) return std::nullopt;
  return target;
}

std::expected<Descriptor, int> open_subfolder(int folder, std::string_view name) {
  if (!is_plain_name(name)) return std::unexpected(ENOENT);
  const std::string terminated(name);
  return opened(
      ::openat(folder, terminated.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<PathTail> split_last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    if (!is_plain_name(path)) return std::nullopt;
    return PathTail{".", path};
  }
  const std::string_view name = path.substr(slash + 1);
  if (!is_plain_name(name)) return std::nullopt;
  std::string_view folder = path.substr(0, slash);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (folder.empty()) folder = path.substr(0, 1);  // the root "/"
  return PathTail{folder, name};
}

}  // namespace talvo::platform
