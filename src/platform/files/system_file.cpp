#include "platform/files/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/files.h"

namespace talvo::platform {
namespace {

using Kind = SystemFileFailure::Kind;

// Reads that found the file changed before the rename start again this often.
constexpr int kChangeAttempts = 5;
// A lock taken on a file that another change replaced meanwhile is taken
// again on the new one; each such turn means that other change was done.
constexpr int kLockAttempts = 1000;
constexpr int kCopyNameAttempts = 16;
constexpr std::string_view kCopyMark = "talvo-";
constexpr std::size_t kRandomDigits = 16;

std::unexpected<SystemFileFailure> failed(Kind kind, int code) {
  return std::unexpected(SystemFileFailure{kind, os_error_text(code), 0, code});
}

std::unexpected<SystemFileFailure> failed(Kind kind) {
  return std::unexpected(SystemFileFailure{kind, {}, 0});
}

std::expected<std::filesystem::path, SystemFileFailure> resolved(
    const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return failed(Kind::read, errno);
  return std::filesystem::path(real.get());
}

bool same_content(const struct stat& now, const struct stat& read) {
  return now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
         now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

std::expected<void, SystemFileFailure> check_readable(const struct stat& info,
                                                      std::size_t max_bytes) {
  if (S_ISDIR(info.st_mode)) return failed(Kind::read, EISDIR);
  if (!S_ISREG(info.st_mode)) return failed(Kind::read, EINVAL);
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return failed(Kind::too_large);
  return {};
}

// The content of an open regular file; one that grows past the cap meanwhile
// is too large as well.
std::expected<std::string, SystemFileFailure> read_content(int fd, const struct stat& info,
                                                           std::size_t max_bytes) {
  if (auto readable = check_readable(info, max_bytes); !readable) {
    return std::unexpected(readable.error());
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failed(Kind::read, errno);
    if (count == 0) return content;
    if (content.size() + static_cast<std::size_t>(count) > max_bytes)
      return failed(Kind::too_large);
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

struct LockedFile {
  Descriptor fd;
  struct stat info {};
};

std::expected<void, SystemFileFailure> lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return failed(Kind::read, errno);
  }
  return {};
}

// The file open and locked, once the lock is held on the file that bears the
// name: a change that replaced it while this one waited leaves the lock on a
// file no longer there.
std::expected<LockedFile, SystemFileFailure> open_locked(const std::filesystem::path& file,
                                                         std::size_t max_bytes) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    LockedFile locked{Descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))};
    if (!locked.fd.valid()) return failed(Kind::read, errno);
    if (::fstat(locked.fd.get(), &locked.info) != 0) return failed(Kind::read, errno);
    // Nothing that is no regular file is locked: a FIFO must not be waited on.
    if (auto readable = check_readable(locked.info, max_bytes); !readable) {
      return std::unexpected(readable.error());
    }
    if (auto held = lock(locked.fd.get()); !held) return std::unexpected(held.error());
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0) return failed(Kind::read, errno);
    if (::fstat(locked.fd.get(), &locked.info) != 0) return failed(Kind::read, errno);
    if (named.st_dev == locked.info.st_dev && named.st_ino == locked.info.st_ino) return locked;
  }
  return failed(Kind::kept_changing);
}

std::string random_digits() {
  unsigned char bytes[kRandomDigits / 2];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Still unique within this process; the exclusive creation does the rest.
    static std::atomic<std::uint64_t> counter{0};
    return fmt::format("{:08x}{:08x}", static_cast<unsigned>(::getpid()),
                       static_cast<unsigned>(counter.fetch_add(1)));
  }
  std::string digits;
  for (const unsigned char byte : bytes) digits += fmt::format("{:02x}", byte);
  return digits;
}

std::filesystem::path temporary_name(const std::filesystem::path& file) {
  return file.parent_path() /
         fmt::format(".{}.{}{}.tmp", file.filename().native(), kCopyMark, random_digits());
}

std::expected<void, SystemFileFailure> fill(int fd, const struct stat& original,
                                            std::string_view bytes) {
  // Without the owner's rights the owner stays ours; the mode is always kept.
  [[maybe_unused]] const int owned = ::fchown(fd, original.st_uid, original.st_gid);
  if (::fchmod(fd, original.st_mode & 07777) != 0) return failed(Kind::write, errno);
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return failed(Kind::write, errno);
  return {};
}

// The new content in a file of its own beside the original, looking like it
// to readers; removed again when it could not be written whole.
std::expected<std::filesystem::path, SystemFileFailure> write_temporary(
    const std::filesystem::path& file, const struct stat& original, std::string_view bytes) {
  for (int attempt = 0; attempt < kCopyNameAttempts; ++attempt) {
    std::filesystem::path temporary = temporary_name(file);
    Descriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno == EEXIST) continue;
    if (!fd.valid()) return failed(Kind::write, errno);
    std::expected<void, SystemFileFailure> result = fill(fd.get(), original, bytes);
    if (result && !fd.close()) result = failed(Kind::write, errno);
    if (!result) {
      ::unlink(temporary.c_str());
      return std::unexpected(result.error());
    }
    return temporary;
  }
  return failed(Kind::write, EEXIST);
}

// Over the same inode: the only way to change a file that is a mount point.
std::expected<void, SystemFileFailure> write_in_place(const std::filesystem::path& file,
                                                      std::string_view bytes) {
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return failed(Kind::write, errno);
  if (!write_all(fd.get(), bytes)) return failed(Kind::write, errno);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
    return failed(Kind::write, errno);
  }
  if (::fsync(fd.get()) != 0 || !fd.close()) return failed(Kind::write, errno);
  return {};
}

// Lines that a program appended to the old file through a descriptor it held
// across the rename are carried over to the new one.
void carry_over_appended(const LockedFile& old, const std::filesystem::path& file) {
  struct stat now {};
  if (::fstat(old.fd.get(), &now) != 0 || now.st_size <= old.info.st_size) return;
  std::string tail(static_cast<std::size_t>(now.st_size - old.info.st_size), '\0');
  const ssize_t count = ::pread(old.fd.get(), tail.data(), tail.size(), old.info.st_size);
  if (count <= 0) return;
  tail.resize(static_cast<std::size_t>(count));
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) (void)write_all(fd.get(), tail);
}

void sync_copy_folder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

bool still_as_read(const std::filesystem::path& file, const LockedFile& locked) {
  struct stat now {};
  return ::stat(file.c_str(), &now) == 0 && same_content(now, locked.info);
}

enum class Replaced { done, changed_meanwhile };

std::expected<Replaced, SystemFileFailure> replace(const std::filesystem::path& file,
                                                   const LockedFile& locked,
                                                   std::string_view bytes) {
  struct stat folder {};
  if (::stat(file.parent_path().c_str(), &folder) != 0) return failed(Kind::write, errno);
  if (folder.st_dev != locked.info.st_dev) {
    if (!still_as_read(file, locked)) return Replaced::changed_meanwhile;
    if (auto written = write_in_place(file, bytes); !written)
      return std::unexpected(written.error());
    return Replaced::done;
  }

  const auto temporary = write_temporary(file, locked.info, bytes);
  if (!temporary) return std::unexpected(temporary.error());
  if (!still_as_read(file, locked)) {
    ::unlink(temporary->c_str());
    return Replaced::changed_meanwhile;
  }
  if (const auto renamed = rename_over(*temporary, file); !renamed) {
    ::unlink(temporary->c_str());
    // A file bind-mounted over another one refuses to be replaced.
    if (renamed.error() != EBUSY && renamed.error() != EXDEV) {
      return failed(Kind::write, renamed.error());
    }
    if (auto written = write_in_place(file, bytes); !written)
      return std::unexpected(written.error());
    return Replaced::done;
  }
  carry_over_appended(locked, file);
  sync_copy_folder(file.parent_path());
  return Replaced::done;
}

bool is_hex_lower(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::expected<std::string, SystemFileFailure> read_system_file(const std::filesystem::path& path,
                                                               std::size_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return failed(Kind::read, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed(Kind::read, errno);
  return read_content(fd.get(), info, max_bytes);
}

std::expected<void, SystemFileFailure> change_system_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes,
                                                          const SystemFileChange& change) {
  const auto file = resolved(path);
  if (!file) return std::unexpected(file.error());
  for (int attempt = 0; attempt < kChangeAttempts; ++attempt) {
    const auto locked = open_locked(*file, max_bytes);
    if (!locked) return std::unexpected(locked.error());
    const auto content = read_content(locked->fd.get(), locked->info, max_bytes);
    if (!content) return std::unexpected(content.error());
    const auto changed = change(*content);
    if (!changed) return std::unexpected(SystemFileFailure{Kind::refused, changed.error(), 0});
    if (!*changed) return {};
    if ((locked->info.st_mode & S_IWUSR) == 0) {
      return std::unexpected(SystemFileFailure{
          Kind::read_only, {}, static_cast<std::uint32_t>(locked->info.st_mode & 07777)});
    }
    const auto replaced = replace(*file, *locked, **changed);
    if (!replaced) return std::unexpected(replaced.error());
    if (*replaced == Replaced::done) return {};
  }
  return failed(Kind::kept_changing);
}

bool is_temporary_copy_name(std::string_view name, std::string_view file) {
  const std::string prefix = fmt::format(".{}.", file);
  if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp")) {
    return false;
  }
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (middle.starts_with(kCopyMark)) {
    middle.remove_prefix(kCopyMark.size());
    return middle.size() == kRandomDigits && is_hex_lower(middle);
  }
  // The former form: the process id and a counter.
  const std::size_t dot = middle.find('.');
  return dot != std::string_view::npos && is_digits(middle.substr(0, dot)) &&
         is_digits(middle.substr(dot + 1));
}

void remove_stale_copies(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto file = resolved(path);
  if (!file) return;
  const Descriptor folder(::open(file->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return;
  const auto oldest = std::chrono::system_clock::now() - age;
  const std::string file_name = file->filename().native();
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(file->parent_path(), error)) {
    const std::string name = item.path().filename().native();
    if (!is_temporary_copy_name(name, file_name)) continue;
    struct stat info {};
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && changed < oldest) {
      ::unlinkat(folder.get(), name.c_str(), 0);
    }
  }
}

}  // namespace talvo::platform
