/*
 * Streams a regular file through a caller's callback in fixed-size chunks, and creates new files
 * that are written until the first failure. read_file_chunks opens the path and hands over to
 * read_open_file_chunks, which checks the file's kind with fstat before reading. NewFileWriter
 * records a failed write or close in failed_, so every later call reports it.
 */
#include "platform/files/file_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

std::expected<void, std::string> refuse_non_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error_text());
  // A folder gets EISDIR's text; any other file that is not regular gets EINVAL's.
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
  return {};
}

}  // namespace

std::expected<void, std::string> read_file_chunks(
    const std::filesystem::path& path, std::size_t chunk_size,
    const std::function<void(std::span<const unsigned char>)>& on_chunk) {
  // O_NONBLOCK lets the open return at once on a FIFO, which refuse_non_file then rejects.
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_os_error_text());
  return read_open_file_chunks(fd, chunk_size, on_chunk);
}

std::expected<void, std::string> read_open_file_chunks(
    const Descriptor& file, std::size_t chunk_size,
    const std::function<void(std::span<const unsigned char>)>& on_chunk) {
  if (auto checked = refuse_non_file(file.get()); !checked) return checked;
  // A chunk size of 0 becomes 1, so every read has room for a byte.
  std::vector<unsigned char> buffer(chunk_size > 0 ? chunk_size : 1);
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    if (count == 0) return {};
    // The span points into the reused buffer and holds only for the length of the call.
    on_chunk(std::span<const unsigned char>(buffer.data(), static_cast<std::size_t>(count)));
  }
}

std::expected<NewFileWriter, std::string> NewFileWriter::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  return NewFileWriter(fd);
}

bool NewFileWriter::write(std::span<const unsigned char> bytes) {
  // A moved-from writer has no descriptor and accepts nothing.
  if (failed_ || !fd_.valid()) return false;
  if (!write_all(fd_.get(),
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    failed_ = true;
  }
  return !failed_;
}

bool NewFileWriter::close() {
  // A failed close, such as a delayed write error, also marks the file as not written whole. A
  // second call returns the same result without closing again.
  if (fd_.valid() && !fd_.close()) failed_ = true;
  return !failed_;
}

}  // namespace talvo::platform
