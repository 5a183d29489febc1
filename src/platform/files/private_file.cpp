#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/files.h"

namespace talvo::platform {
namespace {

constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPrivateProgramMode = 0700;

std::expected<std::string, std::string> read_all(int fd) {
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<void, std::string> fill_and_flush(int fd, std::string_view bytes, mode_t mode) {
  // The umask may have taken bits away; it must not decide who can read a key.
  if (::fchmod(fd, mode) != 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) {
    return last_os_failure();
  }
  return {};
}

// Creates the file exclusively, fills it and flushes it; removes it on failure.
std::expected<void, std::string> create_exclusive(const std::filesystem::path& path,
                                                  std::string_view bytes,
                                                  mode_t mode = kPrivateMode) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return last_os_failure();
  std::expected<void, std::string> result = fill_and_flush(fd.get(), bytes, mode);
  if (result && !fd.close()) result = last_os_failure();
  if (!result) ::unlink(path.c_str());
  return result;
}

void sync_folder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() /
         fmt::format(".{}.{}.{}.new", path.filename().string(), ::getpid(), counter.fetch_add(1));
}

std::expected<void, std::string> replace_with_mode(const std::filesystem::path& path,
                                                   std::string_view bytes, mode_t mode) {
  const std::filesystem::path temporary = temporary_beside(path);
  if (auto created = create_exclusive(temporary, bytes, mode); !created) return created;
  auto replaced = replace_file(temporary, path);
  if (!replaced) ::unlink(temporary.c_str());
  return replaced;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return last_os_failure();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return last_os_failure();
  if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
  auto content = read_all(fd.get());
  if (!content) return std::unexpected(std::move(content.error()));
  return std::optional<std::string>(std::move(*content));
}

std::expected<bool, std::string> publish_private_file(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  const std::filesystem::path temporary = temporary_beside(path);
  if (auto created = create_exclusive(temporary, bytes); !created) {
    return std::unexpected(std::move(created.error()));
  }
  // link() never replaces an existing name and does not follow a link there.
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int code = errno;
  ::unlink(temporary.c_str());
  if (!linked) {
    if (code == EEXIST) return false;
    return std::unexpected(os_error_text(code));
  }
  sync_folder(path.parent_path());
  return true;
}

std::expected<void, std::string> replace_private_file(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  return replace_with_mode(path, bytes, kPrivateMode);
}

std::expected<void, std::string> replace_private_program(const std::filesystem::path& path,
                                                         std::string_view bytes) {
  return replace_with_mode(path, bytes, kPrivateProgramMode);
}

std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path,
                                                        std::string_view bytes) {
  return create_exclusive(path, bytes);
}

}  // namespace talvo::platform
