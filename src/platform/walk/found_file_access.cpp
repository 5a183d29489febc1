#include "platform/walk/found_file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/os_error.h"
#include "platform/files/beneath_open.h"
#include "platform/files/file_opener.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

std::unexpected<ReachFailure> refused(ReachProblem problem, int code) {
  return std::unexpected(ReachFailure{problem, os_error_text(code)});
}

// Where links are followed, a missing name or a file in a folder's place
// means that there is nothing to reach.
std::unexpected<ReachFailure> followed_failure(int code) {
  const bool missing = code == ENOENT || code == ENOTDIR;
  return refused(missing ? ReachProblem::missing : ReachProblem::failed, code);
}

// Below the root the walk met folders and no links: a link or a file in a
// folder's place is a change.
std::unexpected<ReachFailure> unfollowed_failure(int code) {
  if (code == ENOENT || code == EISDIR) return refused(ReachProblem::missing, code);
  if (code == ENOTDIR || code == ELOOP || code == ESTALE) {
    return refused(ReachProblem::changed, code);
  }
  return refused(ReachProblem::failed, code);
}

struct Opened {
  Descriptor folder;
  std::string name;
  Descriptor file;
  std::string path;
};

std::optional<std::string> resolved_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// The root's own name, once its folder is open: what stands there now is no
// regular file, or another file, or the system refused.
std::unexpected<ReachFailure> root_file_failure(int code) {
  if (code == EISDIR) return refused(ReachProblem::missing, code);
  if (code == ESTALE) return refused(ReachProblem::changed, code);
  return followed_failure(code);
}

// The root is the file: its folders are followed, its own name is not; when
// that name is a link, the walk read the file it leads to, so that one is taken.
std::expected<Opened, ReachFailure> open_root_file(std::string root,
                                                   const RegularFileFlags& flags) {
  for (bool resolved = false;; resolved = true) {
    const std::optional<PathTail> tail = split_last_component(root);
    if (!tail) return refused(ReachProblem::missing, ENOENT);
    std::expected<Descriptor, int> folder = open_folder(kWorkingFolder, tail->folder);
    if (!folder) return followed_failure(folder.error());
    std::string name(tail->name);
    std::expected<RegularFile, int> file = open_regular_file_at(folder->get(), name, flags);
    if (file) return Opened{std::move(*folder), std::move(name), std::move(file->file), root};
    if (file.error() != ELOOP) return root_file_failure(file.error());
    if (resolved) return refused(ReachProblem::changed, ELOOP);
    std::optional<std::string> real = resolved_path(root);
    if (!real) return followed_failure(errno);
    root = std::move(*real);
  }
}

std::expected<Opened, ReachFailure> open_below_root(const FoundFile& found,
                                                    const RegularFileFlags& flags) {
  std::expected<Descriptor, int> root = open_folder(kWorkingFolder, found.root);
  if (!root) return followed_failure(root.error());
  std::expected<FileBeneath, int> file = open_file_beneath(root->get(), found.below_root, flags);
  if (!file) return unfollowed_failure(file.error());
  return Opened{std::move(file->folder), std::move(file->name), std::move(file->file),
                found.path()};
}

// Only the recorded file is opened, when it must be that one.
std::expected<HeldFile, ReachFailure> reach(const FoundFile& found, bool same_file_only) {
  RegularFileFlags flags;
  if (same_file_only) flags.expected = FileIdentity{found.device, found.inode};
  std::expected<Opened, ReachFailure> opened =
      found.below_root.empty() ? open_root_file(found.root, flags) : open_below_root(found, flags);
  if (!opened) return std::unexpected(std::move(opened.error()));
  struct stat info {};
  if (::fstat(opened->file.get(), &info) != 0) return refused(ReachProblem::failed, errno);
  return HeldFile{
      .folder = std::move(opened->folder),
      .name = std::move(opened->name),
      .file = std::move(opened->file),
      .path = std::move(opened->path),
      .device = info.st_dev,
      .inode = info.st_ino,
      .mode = static_cast<std::uint32_t>(info.st_mode & 0777),
  };
}

std::expected<std::string, std::string> read_from_start(int fd) {
  std::string content;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

}  // namespace

std::expected<HeldFile, ReachFailure> reach_found_file(const FoundFile& file) {
  return reach(file, true);
}

std::expected<FoundFile, ReachFailure> found_file_now(std::string_view path) {
  std::expected<HeldFile, ReachFailure> held = reach(FoundFile{std::string(path), {}, 0, 0}, false);
  if (!held) return std::unexpected(std::move(held.error()));
  return FoundFile{std::string(path), {}, held->device, held->inode};
}

std::expected<std::string, std::string> read_held_file(const HeldFile& file) {
  try {
    return read_from_start(file.file.get());
  } catch (const std::bad_alloc&) {
    return std::unexpected(os_error_text(ENOMEM));
  }
}

std::expected<void, ReachFailure> remove_held_file(const HeldFile& file) {
  struct stat info {};
  if (::fstatat(file.folder.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return unfollowed_failure(errno);
  }
  if (info.st_dev != file.device || info.st_ino != file.inode) {
    return refused(ReachProblem::changed, ESTALE);
  }
  if (::unlinkat(file.folder.get(), file.name.c_str(), 0) != 0) {
    return refused(ReachProblem::failed, errno);
  }
  return {};
}

}  // namespace talvo::platform
