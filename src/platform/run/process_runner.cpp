#include "platform/run/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/descriptor.h"
#include "platform/run/program_search.h"

namespace talvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<std::string> os_failure(int code) {
  return std::unexpected(os_error_text(code));
}

// A pipe end must not sit on 0, 1 or 2 (possible when the program was started
// with those closed): the child's own set-up of its standard streams would
// overwrite it.
int above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

// Both ends close on exec: a child started at the same time by another thread
// never holds them, so the reader sees the end as soon as our child is done.
std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_failure(errno);
  Pipe pipe{Descriptor(above_standard_streams(fds[0])), Descriptor(above_standard_streams(fds[1]))};
  if (pipe.read_end.get() < 0 || pipe.write_end.get() < 0) return os_failure(errno);
  return pipe;
}

// The child's start: standard input on /dev/null, the pipes as standard output
// and error, nothing else inherited, every signal back to its default and
// unblocked, and a process group of its own so that a time-out can end it with
// everything it started.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }

  // 0, or the error code of the first step that failed.
  int prepare(int output_fd, int error_fd) {
    sigset_t all;
    ::sigfillset(&all);
    sigset_t none;
    ::sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    const std::array codes = {
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        ::posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO),
        ::posix_spawn_file_actions_adddup2(&actions_, error_fd, STDERR_FILENO),
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1),
        ::posix_spawnattr_setflags(&attributes_, flags),
        ::posix_spawnattr_setpgroup(&attributes_, 0),
        ::posix_spawnattr_setsigdefault(&attributes_, &all),
        ::posix_spawnattr_setsigmask(&attributes_, &none),
    };
    const auto failed =
        std::find_if(codes.begin(), codes.end(), [](int code) { return code != 0; });
    return failed == codes.end() ? 0 : *failed;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::expected<pid_t, std::string> spawn(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments, int output_fd,
                                        int error_fd) {
  SpawnSetup setup;
  if (const int code = setup.prepare(output_fd, error_fd); code != 0) return os_failure(code);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int code = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), environ);
  if (code != 0) return os_failure(code);
  return pid;
}

// Appends what the pipe holds now. True once the pipe reached its end.
std::expected<bool, int> read_available(int fd, std::string& sink) {
  char buffer[64 * 1024];
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  if (count > 0) {
    sink.append(buffer, static_cast<std::size_t>(count));
    return false;
  }
  if (count == 0) return true;
  if (errno == EINTR || errno == EAGAIN) return false;
  return std::unexpected(errno);
}

struct Streams {
  std::string output;
  std::string error;
};

// glibc 2.36 declares pidfd_open without C linkage, so the call goes direct.
int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::string time_out_text(std::chrono::seconds limit) {
  return fmt::format("Délai d’exécution dépassé ({} s)", limit.count());
}

// What the pipes still hold once the child has ended; the cap keeps a process
// it left behind, still writing, from holding the call.
constexpr std::size_t kDrainCap = 16u * 1024 * 1024;

std::expected<void, std::string> drain(int fd, std::string& sink) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return os_failure(errno);
  const std::size_t start = sink.size();
  while (sink.size() - start < kDrainCap) {
    char buffer[64 * 1024];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      sink.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0 || errno == EAGAIN) return {};
    return os_failure(errno);
  }
  return {};
}

int poll_wait(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 3600000));
}

// Reads both pipes as data arrives, so that neither can fill and stop the
// child, until the child has ended; then takes what the pipes still hold. A
// process the child left behind with the pipes open does not hold the call.
std::expected<void, std::string> collect(int output_fd, int error_fd, int pidfd, TimeLimit limit,
                                         Streams& streams) {
  const Clock::time_point deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
  std::array<pollfd, 3> watched{
      {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}, {pidfd, POLLIN, 0}}};
  const std::array<std::string*, 2> sinks{&streams.output, &streams.error};

  // poll skips entries whose descriptor is negative: those pipes are done.
  for (;;) {
    if (limit && Clock::now() >= deadline) return std::unexpected(time_out_text(*limit));
    if (::poll(watched.data(), watched.size(), poll_wait(deadline)) < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const std::expected<bool, int> ended = read_available(watched[i].fd, *sinks[i]);
      if (!ended) return os_failure(ended.error());
      if (*ended) watched[i].fd = -1;
    }
    // The pidfd turns readable when the child has ended; it is not reaped yet.
    if (watched[2].revents != 0) break;
  }
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    if (watched[i].fd < 0) continue;
    if (auto drained = drain(watched[i].fd, *sinks[i]); !drained) return drained;
  }
  return {};
}

// Only called before the child is reaped: until then its pid, and so the id of
// its process group, cannot be given to another process.
void kill_child_and_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
}

std::expected<int, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 128;
}

// Collects both outputs and reaps the child. On a time-out or a failure the
// child and its group are killed first, so nothing we started lives on.
std::expected<ProcessOutput, std::string> wait_for(pid_t pid, int output_fd, int error_fd,
                                                   TimeLimit limit) {
  Streams streams;
  std::expected<void, std::string> collected;
  const Descriptor pidfd(open_pidfd(pid));
  if (pidfd.get() < 0) {
    collected = os_failure(errno);
  } else {
    collected = collect(output_fd, error_fd, pidfd.get(), limit, streams);
  }
  if (!collected) kill_child_and_group(pid);
  const std::expected<int, int> exit_code = reap(pid);
  if (!collected) return std::unexpected(collected.error());
  if (!exit_code) return os_failure(exit_code.error());
  return ProcessOutput{*exit_code, replace_invalid_utf8(streams.output),
                       replace_invalid_utf8(streams.error)};
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(std::string_view program,
                                                      const std::vector<std::string>& arguments,
                                                      TimeLimit time_limit) {
  const std::optional<std::filesystem::path> path = find_program(program);
  if (!path) return std::unexpected("program not found");
  // A C argument ends at its first NUL: such an argument could not arrive whole.
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return os_failure(EINVAL);
  }

  std::expected<Pipe, std::string> output_pipe = make_pipe();
  if (!output_pipe) return std::unexpected(output_pipe.error());
  std::expected<Pipe, std::string> error_pipe = make_pipe();
  if (!error_pipe) return std::unexpected(error_pipe.error());

  const std::expected<pid_t, std::string> pid =
      spawn(*path, arguments, output_pipe->write_end.get(), error_pipe->write_end.get());
  if (!pid) return std::unexpected(pid.error());
  // From here only the child holds the write ends, so the reads see their end.
  output_pipe->write_end.reset();
  error_pipe->write_end.reset();

  return wait_for(*pid, output_pipe->read_end.get(), error_pipe->read_end.get(), time_limit);
}

RunOutcome run_hidden(std::string_view program, const std::vector<std::string>& arguments,
                      TimeLimit time_limit) {
  std::expected<ProcessOutput, std::string> output = run_process(program, arguments, time_limit);
  if (!output) return std::unexpected(output.error());
  std::string text = std::move(output->standard_output);
  if (!is_blank(output->standard_error)) text += output->standard_error;
  return text;
}

}  // namespace talvo::platform
