#include "platform/files/folder_opener.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>

#include "platform/files/folder_path.h"
#include "platform/files/link_target.h"

namespace talvo::platform {

static_assert(kWorkingFolder == AT_FDCWD);

namespace {

// As many as the kernel's own lookup follows in one path.
constexpr int kMostLinksFollowed = 40;

std::expected<Descriptor, int> descriptor_or_error(int fd) {
  if (fd < 0) return std::unexpected(errno);
  return Descriptor(fd);
}

bool is_openable_path(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

// The names of a path, without the empty ones and ".".
std::deque<std::string> path_components(std::string_view path) {
  std::deque<std::string> components;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, slash - start);
    if (!component.empty() && component != ".") components.emplace_back(component);
    start = slash + 1;
  }
  return components;
}

// Where a path starts: "/" for an absolute one, `at` itself otherwise.
const char* start_of(std::string_view path) {
  return path.starts_with('/') ? "/" : ".";
}

std::expected<void, int> note_identity(int folder, std::vector<FileIdentity>* on_the_way) {
  if (!on_the_way) return {};
  const std::optional<FileIdentity> identity = identity_of_handle(folder);
  if (!identity) return std::unexpected(errno);
  on_the_way->push_back(*identity);
  return {};
}

// O_PATH needs only search rights on the way; the last folder is opened for
// reading, so that it can also be listed and flushed.
std::expected<Descriptor, int> kernel_step(int base, const std::string& name, bool last,
                                           bool follow) {
  const int flags =
      (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  std::expected<Descriptor, int> stepped = descriptor_or_error(::openat(base, name.c_str(), flags));
  // A link met with O_NOFOLLOW reads as "not a folder": tell it apart.
  struct stat info {};
  if (!stepped && stepped.error() == ENOTDIR && !follow &&
      ::fstatat(base, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return std::unexpected(ELOOP);
  }
  return stepped;
}

// Each folder opened in the one before it, links followed by the kernel or
// refused, so that paths of any length work (PATH_MAX limits only what one
// system call is given).
std::expected<Descriptor, int> open_by_kernel_steps(int at, std::string_view path, bool follow,
                                                    std::vector<FileIdentity>* on_the_way) {
  const std::deque<std::string> components = path_components(path);
  std::expected<Descriptor, int> folder =
      kernel_step(at, start_of(path), components.empty(), follow);
  for (std::size_t i = 0; folder && i <= components.size(); ++i) {
    if (auto noted = note_identity(folder->get(), on_the_way); !noted) {
      return std::unexpected(noted.error());
    }
    if (i == components.size()) break;
    folder = kernel_step(folder->get(), components[i], i + 1 == components.size(), follow);
  }
  return folder;
}

// None where the path is longer than one call takes.
std::optional<std::expected<Descriptor, int>> follow_in_one_call(int at, std::string_view path) {
  const std::string whole(path);
  const int fd = ::openat(at, whole.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENAMETOOLONG) return std::nullopt;
  return descriptor_or_error(fd);
}

// None where this kernel (or a filter of system calls) has no openat2, or the
// path is longer than one call takes.
std::optional<std::expected<Descriptor, int>> no_links_in_one_call(int at, std::string_view path) {
  const std::string whole(path);
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, at, whole.c_str(), &how, sizeof how);
  if (fd >= 0) return Descriptor(static_cast<int>(fd));
  const int error = errno;
  if (error == ENOSYS || error == EPERM || error == E2BIG || error == ENAMETOOLONG) {
    return std::nullopt;
  }
  return std::unexpected(error);
}

std::expected<Descriptor, int> open_following(int at, std::string_view path,
                                              std::vector<FileIdentity>* on_the_way) {
  if (!on_the_way) {
    if (auto opened = follow_in_one_call(at, path)) return std::move(*opened);
  }
  return open_by_kernel_steps(at, path, true, on_the_way);
}

std::expected<Descriptor, int> open_without_links(int at, std::string_view path,
                                                  std::vector<FileIdentity>* on_the_way) {
  if (!on_the_way) {
    if (auto opened = no_links_in_one_call(at, path)) return std::move(*opened);
  }
  return open_by_kernel_steps(at, path, false, on_the_way);
}

std::expected<Descriptor, int> open_without_link_at_end(int at, std::string_view path,
                                                        std::vector<FileIdentity>* on_the_way) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::optional<PathTail> tail = split_last_component(path);
  // "/", "." and "..": no link of their own.
  if (!tail) return open_following(at, path, on_the_way);
  std::expected<Descriptor, int> folder = open_following(at, tail->folder, on_the_way);
  if (!folder) return folder;
  std::expected<Descriptor, int> last = open_without_links(folder->get(), tail->name, nullptr);
  if (!last) return last;
  if (auto noted = note_identity(last->get(), on_the_way); !noted) {
    return std::unexpected(noted.error());
  }
  return last;
}

std::expected<Descriptor, int> open_beneath(int at, std::string_view path,
                                            std::vector<FileIdentity>* on_the_way) {
  if (path.empty()) return open_without_links(at, ".", on_the_way);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (!is_plain_name(path.substr(start, slash - start))) return std::unexpected(ENOENT);
    start = slash + 1;
  }
  return open_without_links(at, path, on_the_way);
}

// Resolves the path itself, one entry at a time, so that each link is looked
// at before it is followed and each folder before it is stepped into.
class OwnerSafeWalk {
 public:
  OwnerSafeWalk(std::uint32_t owner, std::vector<FileIdentity>* on_the_way)
      : owner_(owner), on_the_way_(on_the_way) {}

  std::expected<Descriptor, int> open(int at, std::string_view path) {
    std::deque<std::string> left = path_components(path);
    std::expected<Descriptor, int> folder = entered(entry(at, start_of(path)));
    while (folder && !left.empty()) {
      const std::string name = std::move(left.front());
      left.pop_front();
      std::expected<Descriptor, int> next = entry(folder->get(), name.c_str());
      struct stat info {};
      if (next && ::fstat(next->get(), &info) != 0) return std::unexpected(errno);
      if (!next || !S_ISLNK(info.st_mode)) {
        folder = entered(std::move(next));
        continue;
      }
      std::expected<std::string, int> target = followed_link(*next, info);
      if (!target) return std::unexpected(target.error());
      std::deque<std::string> inserted = path_components(*target);
      left.insert(left.begin(), inserted.begin(), inserted.end());
      if (target->starts_with('/')) folder = entered(entry(kWorkingFolder, "/"));
    }
    if (!folder) return folder;
    return descriptor_or_error(::openat(folder->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

 private:
  bool trusted(uid_t user) const { return user == 0 || user == owner_; }

  // The entry itself, whatever it is, without following it or opening it for
  // reading (no FIFO or device is ever opened).
  static std::expected<Descriptor, int> entry(int base, const char* name) {
    return descriptor_or_error(::openat(base, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }

  std::expected<Descriptor, int> entered(std::expected<Descriptor, int> folder) const {
    if (!folder) return folder;
    struct stat info {};
    if (::fstat(folder->get(), &info) != 0) return std::unexpected(errno);
    if (!S_ISDIR(info.st_mode)) return std::unexpected(ENOTDIR);
    if (!trusted(info.st_uid)) return std::unexpected(EPERM);
    if (auto noted = note_identity(folder->get(), on_the_way_); !noted) {
      return std::unexpected(noted.error());
    }
    return folder;
  }

  std::expected<std::string, int> followed_link(const Descriptor& link, const struct stat& info) {
    if (!trusted(info.st_uid)) return std::unexpected(ENOLINK);
    if (++links_followed_ > kMostLinksFollowed) return std::unexpected(ELOOP);
    std::expected<std::string, int> target = read_link_at(link.get(), "");
    if (target && target->empty()) return std::unexpected(ENOENT);
    return target;
  }

  std::uint32_t owner_;
  std::vector<FileIdentity>* on_the_way_;
  int links_followed_ = 0;
};

}  // namespace

std::expected<Descriptor, int> open_folder(int at, std::string_view path,
                                           const FolderFlags& flags) {
  if (flags.policy == FolderPolicy::beneath) return open_beneath(at, path, flags.on_the_way);
  if (!is_openable_path(path)) return std::unexpected(ENOENT);
  switch (flags.policy) {
    case FolderPolicy::no_links:
      return open_without_links(at, path, flags.on_the_way);
    case FolderPolicy::no_link_at_end:
      return open_without_link_at_end(at, path, flags.on_the_way);
    case FolderPolicy::owner_safe:
      return OwnerSafeWalk(flags.owner, flags.on_the_way).open(at, path);
    case FolderPolicy::follow_links:
    case FolderPolicy::beneath:
      break;
  }
  return open_following(at, path, flags.on_the_way);
}

}  // namespace talvo::platform
