/*
 * Writes a new file under a temporary name in its target folder and moves it to its final name
 * only if that name is free. The folder is opened without links, and the temporary is created
 * exclusively, filled, given its mode and synced before it is moved; after any later failure the
 * temporary is unlinked.
 */
#include "platform/files/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

// After this many taken temporary names the creation gives up with EEXIST.
constexpr int kNameAttempts = 16;

std::unexpected<NewFileFailure> failed(int code, bool name_taken = false) {
  return std::unexpected(NewFileFailure{name_taken, code == ELOOP, os_error_text(code)});
}

// A name of our own, not derived from the target's (which may be NAME_MAX long).
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  return fmt::format(".talvo-{}-{}.tmp", ::getpid(), counter.fetch_add(1));
}

struct Temporary {
  Descriptor fd;
  std::string name;
};

std::expected<Temporary, int> create_temporary(int folder, mode_t creation_mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporary_name();
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode);
    if (fd >= 0) return Temporary{Descriptor(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

bool fill(Temporary& temporary, std::string_view bytes, std::optional<std::uint32_t> mode) {
  const int fd = temporary.fd.get();
  if (!write_all(fd, bytes)) return false;
  // fchmod ignores the umask, so the given permission bits are set exactly.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return false;
  return ::fsync(fd) == 0 && temporary.fd.close();
}

// rename without replacing; file systems without that flag get link(), which
// never replaces either.
int move_without_replacing(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Without RENAME_NOREPLACE, linkat takes the name or fails with EEXIST, and the temporary name
  // is then removed.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

}  // namespace

std::expected<void, NewFileFailure> put_new_file(std::string_view path, std::string_view bytes,
                                                 std::optional<std::uint32_t> mode) {
  const std::optional<PathTail> tail = split_last_component(path);
  if (!tail) return failed(EINVAL);
  std::expected<Descriptor, int> folder = open_folder_path_without_links(tail->folder);
  if (!folder) return failed(folder.error());
  const std::string name(tail->name);

  // Private while it is written; the final mode comes last.
  std::expected<Temporary, int> temporary = create_temporary(folder->get(), mode ? 0600 : 0644);
  if (!temporary) return failed(temporary.error());
  const bool filled = fill(*temporary, bytes, mode);
  const int code = filled ? move_without_replacing(folder->get(), temporary->name, name) : errno;
  if (code != 0) {
    ::unlinkat(folder->get(), temporary->name.c_str(), 0);
    // name_taken is reported only when the file was complete and the move found the name taken.
    return failed(code, filled && code == EEXIST);
  }
  ::fsync(folder->get());
  return {};
}

}  // namespace talvo::platform
