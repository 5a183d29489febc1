/*
 * Reads whole regular files under a byte cap. open_capped_file_at opens first and then checks
 * through the descriptor, refusing folders with EISDIR, other non-regular files with EINVAL and
 * files over the cap with EFBIG. read_open_file and read_open_file_into then read from that same
 * descriptor, starting at its current offset. read_file and read_file_at chain the open and the
 * read, and read_file_if_present turns ENOENT into an empty optional. Every failure carries the
 * errno value together with its system text.
 */
#include "platform/files/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

// Each call to read_open_file puts one block of this size on the stack.
constexpr std::size_t kReadBlock = 64 * 1024;

std::unexpected<ReadFailure> read_failure(int code) {
  return std::unexpected(ReadFailure{code, os_error_text(code)});
}

// Opened first, then looked at through the descriptor: the name may be a
// path, its links followed where the options say so.
std::expected<OpenFile, ReadFailure> open_capped_file_at(int folder, const char* name,
                                                         const ReadOptions& options) {
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; without follow_links, O_NOFOLLOW
  // makes a link at the last component fail with ELOOP.
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (options.follow_links ? 0 : O_NOFOLLOW);
  OpenFile file{Descriptor(::openat(folder, name, flags))};
  if (!file.fd.valid()) return read_failure(errno);
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return read_failure(errno);
  if (S_ISDIR(info.st_mode)) return read_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return read_failure(EINVAL);
  file.size = static_cast<std::uint64_t>(info.st_size);
  file.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  // The size is checked from fstat before any byte is read, so an oversized file costs no reading.
  if (file.size > options.cap) return read_failure(EFBIG);
  return file;
}

}  // namespace

bool ReadFailure::missing() const {
  return error_code == ENOENT;
}

bool ReadFailure::too_large() const {
  return error_code == EFBIG;
}

std::expected<OpenFile, ReadFailure> open_regular_file(const std::filesystem::path& path,
                                                       const ReadOptions& options) {
  return open_capped_file_at(AT_FDCWD, path.c_str(), options);
}

std::expected<std::string, ReadFailure> read_open_file(const OpenFile& file, std::size_t cap) {
  std::string content;
  // The reservation never exceeds the cap: a file of 10 MiB read with a 1 MiB cap reserves only 1
  // MiB.
  content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, cap)));
  char buffer[kReadBlock];
  for (;;) {
    const ssize_t count = ::read(file.fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return read_failure(errno);
    // A read of 0 ends the loop, so a file that shrank meanwhile simply yields fewer bytes.
    if (count == 0) return content;
    // The file may grow while it is read.
    if (static_cast<std::size_t>(count) > cap - content.size()) return read_failure(EFBIG);
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<std::size_t, ReadFailure> read_open_file_into(const OpenFile& file,
                                                            std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t count = ::read(file.fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return read_failure(errno);
    // At the end of the file the count read so far is returned, which may be less than the buffer
    // holds.
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  return filled;
}

std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                  const ReadOptions& options) {
  return read_file_at(AT_FDCWD, path.c_str(), options);
}

std::expected<std::string, ReadFailure> read_file_at(int folder, const char* name,
                                                     const ReadOptions& options) {
  const std::expected<OpenFile, ReadFailure> file = open_capped_file_at(folder, name, options);
  if (!file) return std::unexpected(file.error());
  return read_open_file(*file, options.cap);
}

std::expected<std::optional<std::string>, ReadFailure> read_file_if_present(
    const std::filesystem::path& path, const ReadOptions& options) {
  std::expected<std::string, ReadFailure> content = read_file(path, options);
  // Only ENOENT becomes an empty optional; every other failure passes through unchanged.
  if (!content && content.error().missing()) return std::optional<std::string>();
  if (!content) return std::unexpected(std::move(content.error()));
  return std::optional<std::string>(std::move(*content));
}

}  // namespace talvo::platform
