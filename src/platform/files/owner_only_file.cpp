#include "platform/files/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

constexpr mode_t kOwnerOnly = 0600;

std::unexpected<std::string> failure_from_code(int code) {
  return std::unexpected(os_error_text(code));
}

// One byte more than allowed tells a file that is too large.
std::expected<std::string, int> read_bounded(int fd, std::size_t max_bytes) {
  std::string content(max_bytes + 1, '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t count = ::read(fd, content.data() + done, content.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  if (done > max_bytes) return std::unexpected(EFBIG);
  content.resize(done);
  return content;
}

}  // namespace

std::expected<OwnerOnlyContent, std::string> read_owner_only_file(const std::filesystem::path& path,
                                                                  std::size_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return OwnerOnlyContent{};
    return failure_from_code(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure_from_code(errno);
  if (!S_ISREG(info.st_mode)) return failure_from_code(EINVAL);
  OwnerOnlyContent read;
  const mode_t mode = info.st_mode & 07777;
  if (mode != kOwnerOnly) {
    if (::fchmod(fd.get(), kOwnerOnly) != 0) return failure_from_code(errno);
    read.former_mode = static_cast<std::uint32_t>(mode);
  }
  std::expected<std::string, int> bytes = read_bounded(fd.get(), max_bytes);
  if (!bytes) return failure_from_code(bytes.error());
  read.bytes = std::move(*bytes);
  return read;
}

}  // namespace talvo::platform
