/*
 * Supplies the host's FileWriteSteps: each step is one system call on the descriptors given, with
 * a nonzero result turned into its errno value, except add, which may fall back to link and
 * unlink.
 */
#include "platform/files/file_write_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace talvo::platform {
namespace {

std::expected<void, int> done_or_errno(int result) {
  if (result != 0) return std::unexpected(errno);
  return {};
}

class HostWriteSteps final : public FileWriteSteps {
 public:
  std::expected<void, int> flush(int fd) override { return done_or_errno(::fsync(fd)); }

  std::expected<void, int> flush_folder(int folder) override {
    return done_or_errno(::fsync(folder));
  }

  std::expected<void, int> replace(int folder, const char* from, const char* to) override {
    return done_or_errno(::renameat(folder, from, folder, to));
  }

  std::expected<void, int> add(int folder, const char* from, const char* to) override {
    // RENAME_NOREPLACE fails with EEXIST on a taken name; EINVAL or ENOSYS means the kernel or
    // file system lacks the flag, and link(2) is tried instead.
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno);
    if (::linkat(folder, from, folder, to, 0) != 0) return std::unexpected(errno);
    ::unlinkat(folder, from, 0);
    return {};
  }
};

}  // namespace

std::shared_ptr<FileWriteSteps> FileWriteSteps::host() {
  return std::make_shared<HostWriteSteps>();
}

}  // namespace talvo::platform
