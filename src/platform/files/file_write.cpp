/*
 * Writes whole files by creating a randomly named temporary beside the target, filling it and
 * renaming it over the target, with an in-place overwrite for targets that are mount points of
 * their own. write_file opens the target's folder and hands it to write_file_at. write_file_at
 * creates the temporary and fills it (owner, mode, bytes, copied bytes, flush), then asks
 * still_wanted, gives it the name through in_place<FileWriteSteps>() and flushes the folder. Each
 * failure after creation unlinks the temporary by its name in that same folder descriptor.
 * append_to_file is a separate path that appends to logs, and is_temporary_copy_name recognizes
 * the temporaries' names.
 */
#include "platform/files/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/base/hex_text.h"
#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_mount.h"
#include "platform/files/file_opener.h"
#include "platform/files/file_write_steps.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

using WriteKind = WriteFailure::Kind;

// Each failed attempt is an EEXIST on a fresh random name; after sixteen of them the creation
// fails with EEXIST as a write failure.
constexpr int kTemporaryNameAttempts = 16;
constexpr std::string_view kTemporaryMark = "talvo-";
constexpr std::string_view kTemporaryEnd = ".tmp";
// Eight random bytes, two hex digits each.
constexpr std::size_t kRandomDigits = 16;
// What a copy of bytes from an open file holds at a time.
constexpr std::uint64_t kCopyPiece = 1024 * 1024;

// Pairs the kind with the errno value and its system text, the form in which this file reports
// failures.
std::unexpected<WriteFailure> write_failure(WriteKind kind, int code) {
  return std::unexpected(WriteFailure{kind, code, os_error_text(code)});
}

// Sixteen lowercase hex digits from eight bytes of getrandom; when that call fails or returns
// fewer bytes, the process id and a per-process counter, eight hex digits each, give the same
// length.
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

// ".hosts.talvo-<digits>.tmp": hidden, and named after the file where its
// name leaves room for that.
std::string temporary_name(std::string_view file) {
  const std::string own = fmt::format("{}{}{}", kTemporaryMark, random_digits(), kTemporaryEnd);
  // The two dots, the file's name and this part must fit in NAME_MAX: with own at 26 characters (6
  // + 16 + 4), a 228-character name gives 256 and falls back to the bare hidden form, while
  // "hosts" gives 33.
  if (file.size() + own.size() + 2 > NAME_MAX) return "." + own;
  return fmt::format(".{}.{}", file, own);
}

// A created temporary: its open descriptor, its name in the target's folder (to unlink or rename
// it by), and the identity it had when written, which unflushed_name compares with what the target
// name holds.
struct Temporary {
  Descriptor fd;
  std::string name;
  std::optional<FileIdentity> file = std::nullopt;  // once it is written
};

std::expected<Temporary, WriteFailure> create_temporary(int folder, std::string_view file,
                                                        bool private_until_named) {
  // With an exact mode asked for, the file starts as 0600 so no one else can open it before fchmod
  // sets that mode; otherwise 0644 narrowed by the umask is final.
  const mode_t creation_mode = private_until_named ? 0600 : 0644;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = temporary_name(file);
    // O_EXCL with O_NOFOLLOW fails on any existing entry, a link included, so a descriptor
    // returned here is always of a file this call created; only EEXIST leads to another name.
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode);
    if (fd >= 0) return Temporary{Descriptor(fd), std::move(name)};
    if (errno != EEXIST) return write_failure(WriteKind::write, errno);
  }
  return write_failure(WriteKind::write, EEXIST);
}

std::expected<void, int> flush_if_durable(int fd, const WriteOptions& options) {
  // With durable false nothing is flushed and the step succeeds at once.
  if (!options.durable) return {};
  return in_place<FileWriteSteps>()->flush(fd);
}

std::expected<void, int> copy_bytes(int fd, const CopiedBytes& from) {
  // The buffer is one piece (1 MiB) at most and never larger than the copy; a zero length
  // allocates nothing and the loop never runs. 2.5 MiB is read as 1, 1 and 0.5 MiB.
  std::vector<char> piece(static_cast<std::size_t>(std::min(from.length, kCopyPiece)));
  for (std::uint64_t done = 0; done < from.length;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), from.length - done));
    const ssize_t count =
        ::pread(from.fd, piece.data(), wanted, static_cast<off_t>(from.offset + done));
    // An interrupted read is retried at the same offset; a zero-byte read means the source ended
    // before `length` bytes, which is reported as EIO.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(errno);
    if (count == 0) return std::unexpected(EIO);
    // A short read is written as it came, and the next read continues right after it.
    if (!write_all(fd, {piece.data(), static_cast<std::size_t>(count)})) {
      return std::unexpected(errno);
    }
    done += static_cast<std::uint64_t>(count);
  }
  return {};
}

std::expected<void, int> write_content(int fd, std::string_view bytes,
                                       const WriteOptions& options) {
  // Inline bytes go first, then each then_copy range in order; the first failure stops the write
  // with its errno.
  if (!write_all(fd, bytes)) return std::unexpected(errno);
  for (const CopiedBytes& copied : options.then_copy) {
    if (auto done = copy_bytes(fd, copied); !done) return done;
  }
  return {};
}

// The length the file has once written: the inline bytes plus each copied length, so 10 bytes and
// a copy of 90 give 100.
std::uint64_t content_size(std::string_view bytes, const WriteOptions& options) {
  std::uint64_t size = bytes.size();
  for (const CopiedBytes& copied : options.then_copy) size += copied.length;
  return size;
}

// Owner first: a change of owner may clear the mode's set-id bits.
std::expected<void, int> fill(int fd, std::string_view bytes, const WriteOptions& options) {
  if (options.owner) {
    // The result is not checked: a change of owner this process may not make leaves the file its
    // own, and the write goes on.
    [[maybe_unused]] const int given = ::fchown(fd, options.owner->uid, options.owner->gid);
  }
  // Only the permission, set-id and sticky bits (07777) reach fchmod; a failure here fails the
  // write.
  if (options.mode && ::fchmod(fd, static_cast<mode_t>(*options.mode & 07777)) != 0) {
    return std::unexpected(errno);
  }
  if (auto written = write_content(fd, bytes, options); !written) return written;
  return flush_if_durable(fd, options);
}

std::expected<void, WriteFailure> write_temporary(Temporary& temporary, std::string_view bytes,
                                                  const WriteOptions& options) {
  if (auto filled = fill(temporary.fd.get(), bytes, options); !filled) {
    return write_failure(WriteKind::write, filled.error());
  }
  // Recorded while the descriptor is still open; unflushed_name unlinks the new name only when
  // this identity is present and still matches.
  temporary.file = identity_of_handle(temporary.fd.get());
  // A failed close counts as a failed write, and the caller then unlinks the temporary.
  if (!temporary.fd.close()) return write_failure(WriteKind::write, errno);
  return {};
}

// The new file takes the name, replacing what is there or never.
std::expected<void, int> give_name(int folder, const Temporary& temporary, const std::string& file,
                                   ExistingName existing) {
  const std::shared_ptr<FileWriteSteps> steps = in_place<FileWriteSteps>();
  if (existing == ExistingName::keep) {
    return steps->add(folder, temporary.name.c_str(), file.c_str());
  }
  return steps->replace(folder, temporary.name.c_str(), file.c_str());
}

// A file bind-mounted from the same file system shares its folder's device:
// only the mount id tells it apart.
bool is_mount_of_its_own(int folder, const std::string& file) {
  // O_PATH with O_NOFOLLOW opens the entry itself without reading it; a missing entry gives false,
  // and the write takes the temporary's way.
  const Descriptor entry(::openat(folder, file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  return entry.valid() && is_other_file_system(folder, entry.get());
}

// Over the same inode: the only way to change a file that is a mount point.
std::expected<void, WriteFailure> write_in_place(int folder, const std::string& file,
                                                 std::string_view bytes,
                                                 const WriteOptions& options) {
  // Writes over the existing inode from its start; nothing here is undone when a later step fails.
  std::expected<RegularFile, int> opened =
      open_regular_file_at(folder, file, {.access = FileAccess::write});
  if (!opened) return write_failure(WriteKind::write, opened.error());
  Descriptor fd = std::move(opened->file);
  if (auto written = write_content(fd.get(), bytes, options); !written) {
    return write_failure(WriteKind::write, written.error());
  }
  // Cuts off whatever of the old content lies past the new length: an old file of 100 bytes
  // rewritten with 60 loses bytes 60 to 99.
  if (::ftruncate(fd.get(), static_cast<off_t>(content_size(bytes, options))) != 0) {
    return write_failure(WriteKind::write, errno);
  }
  if (auto flushed = flush_if_durable(fd.get(), options); !flushed) {
    return write_failure(WriteKind::write, flushed.error());
  }
  if (!fd.close()) return write_failure(WriteKind::write, errno);
  return {};
}

bool withdrawn(const WriteOptions& options) {
  // With no still_wanted given, a write is never withdrawn.
  return options.still_wanted && !options.still_wanted();
}

std::expected<void, WriteFailure> write_over_mount(int folder, const std::string& file,
                                                   std::string_view bytes,
                                                   const WriteOptions& options) {
  // In place there is no temporary to throw away, so the question comes before any byte of the
  // target changes.
  if (withdrawn(options)) return write_failure(WriteKind::withdrawn, ECANCELED);
  return write_in_place(folder, file, bytes, options);
}

std::expected<void, WriteFailure> name_failure(int code, int folder, const std::string& file,
                                               std::string_view bytes,
                                               const WriteOptions& options) {
  const bool replacing = options.existing == ExistingName::replace;
  // A file bind-mounted over another one refuses to be replaced.
  if (replacing && options.in_place_when_mounted && (code == EBUSY || code == EXDEV)) {
    // The caller has already unlinked the temporary; the same bytes are now written straight into
    // the target, and still_wanted is not asked a second time.
    return write_in_place(folder, file, bytes, options);
  }
  // Only a keeping write reads EEXIST as a taken name; any other errno is a plain naming failure.
  if (!replacing && code == EEXIST) return write_failure(WriteKind::name_taken, code);
  return write_failure(WriteKind::name, code);
}

// A new name that may not survive a crash is taken back while it is still
// the file written (should that fail too, the file stays, as a crash could
// leave it); a name that replaced another keeps the new bytes, since the old
// ones are gone.
std::unexpected<WriteFailure> unflushed_name(int folder, const Temporary& temporary,
                                             const std::string& file, const WriteOptions& options,
                                             int code) {
  // The identity check unlinks the name only while it holds the very file written, not one another
  // process put there meanwhile.
  if (options.existing == ExistingName::keep && temporary.file &&
      identity_in(folder, file.c_str()) == temporary.file) {
    ::unlinkat(folder, file.c_str(), 0);
  }
  return write_failure(WriteKind::unflushed, code);
}

bool is_decimal(std::string_view text) {
  // An empty text is not decimal, so a missing part on either side of the dot fails the match.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool WriteFailure::link_on_the_way() const {
  // ELOOP while reaching the folder is what a link on the way gives when links are refused.
  return kind == Kind::reach && error_code == ELOOP;
}

std::expected<void, int> append_to_file(const char* path, std::string_view bytes,
                                        std::uint32_t mode) {
  // O_NOFOLLOW refuses a link at the name with ELOOP, and O_NONBLOCK keeps the open from waiting
  // on a FIFO before fstat turns it away.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  Descriptor fd(::open(path, kFlags));
  // Only a missing file is created, and O_EXCL ensures the file given `mode` is one this call
  // made.
  if (!fd.valid() && errno == ENOENT) {
    fd = Descriptor(::open(path, kFlags | O_CREAT | O_EXCL, mode));
    // The umask may have taken bits away.
    if (fd.valid() && ::fchmod(fd.get(), mode) != 0) return std::unexpected(errno);
    // Made by another writer meanwhile: appended to like any other.
    if (!fd.valid() && errno == EEXIST) fd = Descriptor(::open(path, kFlags));
  }
  if (!fd.valid()) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
  // Anything but a regular file, such as a FIFO or a device, is refused with EINVAL before a byte
  // is written.
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  if (!write_all(fd.get(), bytes)) return std::unexpected(errno);
  return {};
}

std::expected<void, WriteFailure> write_file(const std::filesystem::path& path,
                                             std::string_view bytes, const WriteOptions& options) {
  const std::optional<PathTail> tail = split_last_component(path.native());
  // A path with no last name to write is refused as a reach failure with EINVAL.
  if (!tail) return write_failure(WriteKind::reach, EINVAL);
  // The folder is opened relative to the working folder, refusing links on the way when
  // links_on_the_way is false; its descriptor lives until write_file_at returns.
  const std::expected<Descriptor, int> folder = open_folder(
      kWorkingFolder, tail->folder,
      {.policy = options.links_on_the_way ? FolderPolicy::follow_links : FolderPolicy::no_links});
  if (!folder) return write_failure(WriteKind::reach, folder.error());
  return write_file_at(folder->get(), tail->name, bytes, options);
}

std::expected<void, WriteFailure> write_file_at(int folder, std::string_view name,
                                                std::string_view bytes,
                                                const WriteOptions& options) {
  // A name that is_plain_name rejects is refused before anything is created.
  if (!is_plain_name(name)) return write_failure(WriteKind::reach, EINVAL);
  const std::string file(name);
  // The mount check applies only to replacing writes that ask for it; a keeping write always takes
  // the temporary's way.
  if (options.in_place_when_mounted && options.existing == ExistingName::replace &&
      is_mount_of_its_own(folder, file)) {
    return write_over_mount(folder, file, bytes, options);
  }

  std::expected<Temporary, WriteFailure> temporary =
      create_temporary(folder, file, options.mode.has_value());
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  std::expected<void, WriteFailure> ready = write_temporary(*temporary, bytes, options);
  // still_wanted is asked only once the bytes are written, flushed and closed and before the
  // rename, so a no leaves the target unchanged.
  if (ready && withdrawn(options)) ready = write_failure(WriteKind::withdrawn, ECANCELED);
  if (!ready) {
    ::unlinkat(folder, temporary->name.c_str(), 0);
    return ready;
  }
  const std::expected<void, int> named = give_name(folder, *temporary, file, options.existing);
  if (!named) {
    ::unlinkat(folder, temporary->name.c_str(), 0);
    return name_failure(named.error(), folder, file, bytes, options);
  }
  // A non-durable write is done once named; its folder is not flushed.
  if (!options.durable) return {};
  if (auto flushed = in_place<FileWriteSteps>()->flush_folder(folder); !flushed) {
    return unflushed_name(folder, *temporary, file, options, flushed.error());
  }
  return {};
}

bool is_temporary_copy_name(std::string_view name, std::string_view file) {
  const std::string prefix = fmt::format(".{}.", file);
  // The shortest name that can match is the prefix followed by the end, so the slice below never
  // runs past the name.
  if (name.size() < prefix.size() + kTemporaryEnd.size() || !name.starts_with(prefix) ||
      !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kTemporaryEnd.size());
  if (middle.starts_with(kTemporaryMark)) {
    middle.remove_prefix(kTemporaryMark.size());
    return middle.size() == kRandomDigits && is_hex_lower(middle);
  }
  // The former form: the process id and a counter.
  const std::size_t dot = middle.find('.');
  return dot != std::string_view::npos && is_decimal(middle.substr(0, dot)) &&
         is_decimal(middle.substr(dot + 1));
}

}  // namespace talvo::platform
