#include "platform/run/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "platform/base/os_error.h"
#include "platform/run/child_exit.h"

namespace talvo::platform {
namespace {

std::unexpected<std::string> spawn_failure(int code) {
  return std::unexpected(os_error_text(code));
}

// A C string ends at its first NUL: such a program path or argument could not
// arrive whole.
bool holds_nul(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  const auto has_nul = [](std::string_view text) { return text.find('\0') != text.npos; };
  return has_nul(program.native()) || std::ranges::any_of(arguments, has_nul);
}

// A pipe end must not sit on 0, 1 or 2 (possible when the program was started
// with those closed): the child's own set-up of its standard streams would
// overwrite it.
int moved_above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

struct ChildPipe {
  Descriptor read_end;
  Descriptor write_end;
};

// Both ends close on exec: a child started at the same time by another thread
// never holds them, so the reader sees the end as soon as our child is done.
std::expected<ChildPipe, std::string> make_child_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_failure();
  ChildPipe pipe{Descriptor(moved_above_standard_streams(fds[0])),
                 Descriptor(moved_above_standard_streams(fds[1]))};
  if (!pipe.read_end.valid() || !pipe.write_end.valid()) return last_os_failure();
  return pipe;
}

// The pipe of an output that goes to one, else nothing.
std::expected<ChildPipe, std::string> pipe_for(const OutputTarget& target) {
  if (target.kind != OutputTarget::Kind::pipe) return ChildPipe{};
  return make_child_pipe();
}

// 0, or the first code that is not.
int first_failure(std::initializer_list<int> codes) {
  const auto failed = std::ranges::find_if(codes, [](int code) { return code != 0; });
  return failed == codes.end() ? 0 : *failed;
}

// The file actions and attributes of one start, destroyed with it.
class SpawnActions {
 public:
  SpawnActions() = default;
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (attributes_ready_) ::posix_spawnattr_destroy(&attributes_);
    if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions_);
  }

  // 0, or the error code of the first step that failed.
  int prepare(const SpawnOptions& options, const ChildPipe& output, const ChildPipe& error) {
    if (const int code = ::posix_spawn_file_actions_init(&actions_); code != 0) return code;
    actions_ready_ = true;
    if (const int code = ::posix_spawnattr_init(&attributes_); code != 0) return code;
    attributes_ready_ = true;
    return first_failure({
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        add_output(options.output, output, STDOUT_FILENO),
        add_output(options.error, error, STDERR_FILENO),
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1),
        set_attributes(),
    });
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  int add_output(const OutputTarget& target, const ChildPipe& pipe, int stream) {
    switch (target.kind) {
      case OutputTarget::Kind::null_device:
        return ::posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", O_WRONLY, 0);
      case OutputTarget::Kind::callers:
        return 0;
      case OutputTarget::Kind::pipe:
        return ::posix_spawn_file_actions_adddup2(&actions_, pipe.write_end.get(), stream);
      case OutputTarget::Kind::file:
        return ::posix_spawn_file_actions_addopen(&actions_, stream, target.file.c_str(),
                                                  O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    return EINVAL;
  }

  // Every signal back to its default and unblocked: ignored signals and the
  // mask survive exec otherwise.
  int set_attributes() {
    sigset_t all;
    ::sigfillset(&all);
    sigset_t none;
    ::sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    return first_failure({
        ::posix_spawnattr_setflags(&attributes_, flags),
        ::posix_spawnattr_setpgroup(&attributes_, 0),
        ::posix_spawnattr_setsigdefault(&attributes_, &all),
        ::posix_spawnattr_setsigmask(&attributes_, &none),
    });
  }

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
};

std::vector<char*> argument_vector(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// glibc 2.36 declares pidfd_open without C linkage, so the call goes direct.
int pidfd_of(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A child we cannot hand back whole must not live on unseen.
void end_and_reap(pid_t pid) {
  kill_child_and_group(pid);
  // Killed, it ends: a failed wait only means it was reaped already.
  (void)reap_child(pid);
}

}  // namespace

std::expected<SpawnedChild, std::string> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments,
                                               const SpawnOptions& options) {
  if (holds_nul(program, arguments)) return spawn_failure(EINVAL);
  std::expected<ChildPipe, std::string> output = pipe_for(options.output);
  if (!output) return std::unexpected(output.error());
  std::expected<ChildPipe, std::string> error = pipe_for(options.error);
  if (!error) return std::unexpected(error.error());

  SpawnActions setup;
  if (const int code = setup.prepare(options, *output, *error); code != 0) {
    return spawn_failure(code);
  }
  std::vector<char*> argv = argument_vector(program, arguments);
  pid_t pid = 0;
  const int code = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), environ);
  if (code != 0) return spawn_failure(code);
  // From here only the child holds the write ends, so the reads see their end.
  output->write_end.reset();
  error->write_end.reset();

  Descriptor pidfd(pidfd_of(pid));
  if (!pidfd.valid()) {
    const int open_error = errno;
    end_and_reap(pid);
    return spawn_failure(open_error);
  }
  return SpawnedChild{.pid = pid,
                      .pidfd = std::move(pidfd),
                      .output = std::move(output->read_end),
                      .error = std::move(error->read_end)};
}

void kill_child_and_group(int pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
}

}  // namespace talvo::platform
