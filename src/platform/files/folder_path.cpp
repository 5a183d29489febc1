#include "platform/files/folder_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/link_target.h"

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

std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, slash - start);
    if (!component.empty() && component != ".") components.emplace_back(component);
    start = slash + 1;
  }
  return components;
}

// Each folder opened in the one before it, so that paths of any length work
// (PATH_MAX limits only what one system call is given).
std::expected<Descriptor, int> open_by_steps(int at, std::string_view path, bool follow,
                                             std::vector<FileIdentity>* on_the_way) {
  const std::vector<std::string> components = components_of(path);
  std::expected<Descriptor, int> folder =
      open_step(at, path.front() == '/' ? "/" : ".", components.empty(), follow);
  for (std::size_t i = 0; folder && i <= components.size(); ++i) {
    if (on_the_way) {
      const std::optional<FileIdentity> identity = identity_of_handle(folder->get());
      if (!identity) return std::unexpected(errno);
      on_the_way->push_back(*identity);
    }
    if (i == components.size()) break;
    folder = open_step(folder->get(), components[i], i + 1 == components.size(), follow);
  }
  return folder;
}

// None where this kernel (or a filter of system calls) has no openat2, or the
// path is longer than one call takes.
std::optional<std::expected<Descriptor, int>> open_in_one_call(int at, const std::string& path) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, at, path.c_str(), &how, sizeof how);
  if (fd >= 0) return Descriptor(static_cast<int>(fd));
  const int error = errno;
  if (error == ENOSYS || error == EPERM || error == E2BIG || error == ENAMETOOLONG) {
    return std::nullopt;
  }
  return std::unexpected(error);
}

bool is_usable_path(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::expected<Descriptor, int> open_folder_path(std::string_view path) {
  if (!is_usable_path(path)) return std::unexpected(ENOENT);
  return open_by_steps(AT_FDCWD, path, true, nullptr);
}

std::expected<Descriptor, int> open_folder_without_links(int at, std::string_view path,
                                                         std::vector<FileIdentity>* on_the_way) {
  if (!is_usable_path(path)) return std::unexpected(ENOENT);
  if (!on_the_way) {
    if (std::optional<std::expected<Descriptor, int>> opened =
            open_in_one_call(at, std::string(path))) {
      return std::move(*opened);
    }
  }
  return open_by_steps(at, path, false, on_the_way);
}

std::expected<Descriptor, int> open_folder_without_links(std::string_view path) {
  return open_folder_without_links(AT_FDCWD, path);
}

std::expected<Descriptor, int> open_folder_refusing_link(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::optional<PathTail> tail = split_last_component(path);
  // "/", "." and "..": no link of their own.
  if (!tail) return open_folder_path(path);
  std::expected<Descriptor, int> folder = open_folder_path(tail->folder);
  if (!folder) return folder;
  return open_subfolder(folder->get(), tail->name);
}

std::optional<std::string> path_of_open_folder(const Descriptor& folder) {
  if (!folder.valid()) return std::nullopt;
  std::expected<std::string, int> target =
      read_link("/proc/self/fd/" + std::to_string(folder.get()));
  if (!target) return std::nullopt;
  // A folder that was removed meanwhile, or one outside this process's root.
  if (!target->starts_with('/') || target->ends_with(" (deleted)")) return std::nullopt;
  return std::move(*target);
}

std::expected<Descriptor, int> open_subfolder(int folder, std::string_view name) {
  if (!is_plain_name(name)) return std::unexpected(ENOENT);
  return open_folder_without_links(folder, name);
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
