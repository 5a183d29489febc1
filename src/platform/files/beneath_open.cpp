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

// Walks down the folders of `names`, each opened without following a link;
// the identities met are added to `folders` when it is given.
std::expected<Descriptor, int> descend(int start, std::span<const std::string_view> names,
                                       std::vector<FileIdentity>* folders) {
  const int copy = ::fcntl(start, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(errno);
  std::expected<Descriptor, int> folder{Descriptor(copy)};
  for (std::size_t i = 0;; ++i) {
    if (folders) {
      const std::optional<FileIdentity> identity = identity_of_handle(folder->get());
      if (!identity) return std::unexpected(errno);
      folders->push_back(*identity);
    }
    if (i == names.size()) return folder;
    // A link or a file in a folder's place: ELOOP or ENOTDIR.
    folder = open_subfolder(folder->get(), names[i]);
    if (!folder) return folder;
  }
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
  const std::string_view last = names.back();
  if (!is_plain_name(last)) return std::unexpected(ENOENT);
  FileBeneath found;
  std::expected<Descriptor, int> folder =
      descend(start, std::span(names).first(names.size() - 1), &found.folders);
  if (!folder) return std::unexpected(folder.error());
  found.name = std::string(last);
  std::expected<Descriptor, int> file = open_regular_in(folder->get(), found.name);
  if (!file) return std::unexpected(file.error());
  found.folder = std::move(*folder);
  found.file = std::move(*file);
  return found;
}

std::expected<Descriptor, int> open_folder_beneath(int start, std::string_view relative) {
  if (relative.empty()) return descend(start, {}, nullptr);
  const std::vector<std::string_view> names = names_of(relative);
  return descend(start, names, nullptr);
}

}  // namespace talvo::platform
