#include "platform/files/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_listing.h"

namespace talvo::platform {
namespace {

using Kind = SystemFileFailure::Kind;

// Reads that found the file changed before the rename start again this often.
constexpr int kChangeAttempts = 5;
// A lock taken on a file that another change replaced meanwhile is taken
// again on the new one; each such turn means that other change was done.
constexpr int kLockAttempts = 1000;
// What a change that only removes bytes reads of the file at a time.
constexpr std::uint64_t kReadPiece = 1024 * 1024;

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

std::unexpected<SystemFileFailure> read_failed(const ReadFailure& failure) {
  if (failure.too_large()) return failed(Kind::too_large);
  return failed(Kind::read, failure.error_code);
}

struct LockedFile {
  OpenFile file;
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
    // Nothing that is no regular file is locked: a FIFO must not be waited on.
    std::expected<OpenFile, ReadFailure> opened = open_regular_file(file, {.cap = max_bytes});
    if (!opened) return read_failed(opened.error());
    LockedFile locked{std::move(*opened)};
    if (auto held = lock(locked.file.fd.get()); !held) return std::unexpected(held.error());
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0) return failed(Kind::read, errno);
    if (::fstat(locked.file.fd.get(), &locked.info) != 0) return failed(Kind::read, errno);
    if (named.st_dev == locked.info.st_dev && named.st_ino == locked.info.st_ino) return locked;
  }
  return failed(Kind::kept_changing);
}

// Lines that a program appended to the old file through a descriptor it held
// across the rename are carried over to the new one; a file written in place
// has them already.
void carry_over_appended(const LockedFile& old, const std::filesystem::path& file) {
  struct stat now {};
  struct stat named {};
  if (::fstat(old.file.fd.get(), &now) != 0 || now.st_size <= old.info.st_size) return;
  if (::stat(file.c_str(), &named) != 0 ||
      (named.st_dev == now.st_dev && named.st_ino == now.st_ino)) {
    return;
  }
  std::string tail(static_cast<std::size_t>(now.st_size - old.info.st_size), '\0');
  const ssize_t count = ::pread(old.file.fd.get(), tail.data(), tail.size(), old.info.st_size);
  if (count <= 0) return;
  tail.resize(static_cast<std::size_t>(count));
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  // The new file is in place whatever happens here: a failed write loses only
  // what the other program appended during ours, as its own racing write would.
  if (fd.valid()) (void)write_all(fd.get(), tail);
}

bool still_as_read(const std::filesystem::path& file, const LockedFile& locked) {
  struct stat now {};
  return ::stat(file.c_str(), &now) == 0 && same_content(now, locked.info);
}

enum class Replaced { done, changed_meanwhile };

// What a change puts in the file's place: bytes held, then bytes of the old
// file copied piece by piece.
struct NewContent {
  std::string bytes;
  std::vector<ByteRange> kept;
};

// The new content through the one writer, looking like the old file to
// readers: its mode and owner, and in place for a file mounted on its own.
std::expected<Replaced, SystemFileFailure> replace(const std::filesystem::path& file,
                                                   const LockedFile& locked,
                                                   const NewContent& content) {
  WriteOptions options{
      .mode = static_cast<std::uint32_t>(locked.info.st_mode & 07777),
      .owner = FileOwner{locked.info.st_uid, locked.info.st_gid},
      .in_place_when_mounted = true,
      .still_wanted = [&] { return still_as_read(file, locked); },
  };
  for (const ByteRange& kept : content.kept) {
    if (kept.to > kept.from) {
      options.then_copy.push_back({locked.file.fd.get(), kept.from, kept.to - kept.from});
    }
  }
  const std::expected<void, WriteFailure> written = write_file(file, content.bytes, options);
  if (!written && written.error().kind == WriteFailure::Kind::withdrawn) {
    return Replaced::changed_meanwhile;
  }
  if (!written) return failed(Kind::write, written.error().error_code);
  carry_over_appended(locked, file);
  return Replaced::done;
}

// A change's new content for the file it holds locked, none when nothing is
// to be written, or why it cannot be made.
using Planned = std::expected<std::optional<NewContent>, SystemFileFailure>;

// Opens and locks the file, plans the change, checks that its owner may
// write it and replaces it; a file changed meanwhile by a program that does
// not lock starts it again.
std::expected<void, SystemFileFailure> change_locked(
    const std::filesystem::path& path, std::uint64_t max_bytes,
    const std::function<Planned(const LockedFile&)>& plan) {
  const auto file = resolved(path);
  if (!file) return std::unexpected(file.error());
  for (int attempt = 0; attempt < kChangeAttempts; ++attempt) {
    const auto locked = open_locked(*file, static_cast<std::size_t>(max_bytes));
    if (!locked) return std::unexpected(locked.error());
    const Planned planned = plan(*locked);
    if (!planned) return std::unexpected(planned.error());
    if (!*planned) return {};
    if ((locked->info.st_mode & S_IWUSR) == 0) {
      return std::unexpected(SystemFileFailure{
          Kind::read_only, {}, static_cast<std::uint32_t>(locked->info.st_mode & 07777)});
    }
    const auto replaced = replace(*file, *locked, **planned);
    if (!replaced) return std::unexpected(replaced.error());
    if (*replaced == Replaced::done) return {};
  }
  return failed(Kind::kept_changing);
}

// The first `size` bytes of the open file, a piece at a time.
std::expected<void, int> read_pieces(
    int fd, std::uint64_t size,
    const std::function<void(std::span<const unsigned char>)>& on_piece) {
  std::vector<unsigned char> piece(static_cast<std::size_t>(std::min(size, kReadPiece)));
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
    const ssize_t count = ::pread(fd, piece.data(), wanted, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(errno);
    // Shorter than when it was locked: a program that does not lock cut it.
    if (count == 0) return std::unexpected(EIO);
    on_piece({piece.data(), static_cast<std::size_t>(count)});
    done += static_cast<std::uint64_t>(count);
  }
  return {};
}

}  // namespace

std::expected<std::string, SystemFileFailure> read_system_file(const std::filesystem::path& path,
                                                               std::size_t max_bytes) {
  std::expected<std::string, ReadFailure> content = read_file(path, {.cap = max_bytes});
  if (!content) return read_failed(content.error());
  return std::move(*content);
}

std::expected<void, SystemFileFailure> change_system_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes,
                                                          const SystemFileChange& change) {
  return change_locked(path, max_bytes, [&](const LockedFile& locked) -> Planned {
    const auto content = read_open_file(locked.file, max_bytes);
    if (!content) return read_failed(content.error());
    auto changed = change(*content);
    if (!changed) return std::unexpected(SystemFileFailure{Kind::refused, changed.error(), 0});
    if (!*changed) return std::optional<NewContent>();
    if ((*changed)->size() > max_bytes) return failed(Kind::would_pass_cap);
    return NewContent{std::move(**changed), {}};
  });
}

std::expected<void, SystemFileFailure> cut_system_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes,
                                                       const SystemFileCut& cut) {
  return change_locked(path, max_bytes, [&](const LockedFile& locked) -> Planned {
    const auto size = static_cast<std::uint64_t>(locked.info.st_size);
    int read_error = 0;
    const FilePieces pieces = [&](const auto& on_piece) {
      const std::expected<void, int> read = read_pieces(locked.file.fd.get(), size, on_piece);
      if (!read) read_error = read.error();
      return read.has_value();
    };
    const auto range = cut(pieces);
    if (read_error != 0) return failed(Kind::read, read_error);
    if (!range) return std::unexpected(SystemFileFailure{Kind::refused, range.error(), 0});
    if (!*range) return std::optional<NewContent>();
    if ((*range)->from > (*range)->to || (*range)->to > size) return failed(Kind::read, EINVAL);
    return NewContent{{}, {{0, (*range)->from}, {(*range)->to, size}}};
  });
}

void remove_stale_copies(const std::filesystem::path& path, std::chrono::seconds age) {
  const auto file = resolved(path);
  if (!file) return;
  std::expected<FolderListing, int> listing = open_listing(AT_FDCWD, file->parent_path().c_str());
  if (!listing) return;
  const int folder = listing->handle();
  const auto oldest = std::chrono::system_clock::now() - age;
  const std::string file_name = file->filename().native();
  for (;;) {
    const std::expected<std::optional<ListedName>, int> item = listing->next();
    if (!item || !*item) return;
    const std::string_view name = (*item)->name;
    if (!is_temporary_copy_name(name, file_name)) continue;
    struct stat info {};
    if (::fstatat(folder, name.data(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && changed < oldest) {
      ::unlinkat(folder, name.data(), 0);
    }
  }
}

}  // namespace talvo::platform
