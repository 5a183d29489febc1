#include "platform/proc/process_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

FileIdentity identity_in_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Each entry of fd/ leads to what the descriptor holds; stat follows it there.
std::expected<std::vector<FileIdentity>, int> open_regular_files(int process_folder) {
  const int fd_folder = ::openat(process_folder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_folder < 0) return std::unexpected(errno);
  DIR* const listing = ::fdopendir(fd_folder);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd_folder);
    return std::unexpected(error);
  }
  std::vector<FileIdentity> files;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    if (::fstatat(fd_folder, entry->d_name, &info, 0) != 0) continue;  // closed meanwhile
    if (S_ISREG(info.st_mode)) files.push_back(identity_in_stat(info));
  }
  ::closedir(listing);
  return files;
}

}  // namespace

std::expected<ProcessFiles, std::string> read_process_files(std::uint32_t pid,
                                                            const std::filesystem::path& root) {
  const std::filesystem::path folder = root / std::to_string(pid);
  const Descriptor process(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!process.valid()) return std::unexpected(last_os_error_text());
  std::expected<std::vector<FileIdentity>, int> files = open_regular_files(process.get());
  if (!files) return std::unexpected(os_error_text(files.error()));
  ProcessFiles seen;
  seen.open_files = std::move(*files);
  struct stat info {};
  if (::fstatat(process.get(), "cwd", &info, 0) == 0 && S_ISDIR(info.st_mode)) {
    seen.working_folder = identity_in_stat(info);
  }
  return seen;
}

}  // namespace talvo::platform
