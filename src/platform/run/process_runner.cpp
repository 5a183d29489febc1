#include "platform/run/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/run/child_exit.h"
#include "platform/run/program_search.h"
#include "platform/run/spawn.h"

namespace talvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<std::string> os_failure(int code) {
  return std::unexpected(os_error_text(code));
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

// Collects both outputs and reaps the child. On a time-out or a failure the
// child and its group are killed first, so nothing we started lives on.
std::expected<ProcessOutput, std::string> wait_for(const SpawnedChild& child, TimeLimit limit) {
  Streams streams;
  const std::expected<void, std::string> collected =
      collect(child.output.get(), child.error.get(), child.pidfd.get(), limit, streams);
  if (!collected) kill_child_and_group(child.pid);
  const std::expected<int, std::string> exit_code = reap_child(child.pid);
  if (!collected) return std::unexpected(collected.error());
  if (!exit_code) return std::unexpected(exit_code.error());
  return ProcessOutput{*exit_code, replace_invalid_utf8(streams.output),
                       replace_invalid_utf8(streams.error)};
}

std::expected<ProcessOutput, std::string> run_found(const std::filesystem::path& path,
                                                    const std::vector<std::string>& arguments,
                                                    TimeLimit time_limit) {
  const std::expected<SpawnedChild, std::string> child =
      spawn(path, arguments, {.output = OutputTarget::pipe(), .error = OutputTarget::pipe()});
  if (!child) return std::unexpected(child.error());
  return wait_for(*child, time_limit);
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(std::string_view program,
                                                      const std::vector<std::string>& arguments,
                                                      TimeLimit time_limit) {
  const std::optional<std::filesystem::path> path = find_program(program);
  if (!path) return std::unexpected(std::string(kProgramNotFound));
  return run_found(*path, arguments, time_limit);
}

std::expected<ProcessOutput, std::string> run_system_program(
    std::string_view name, const std::vector<std::string>& arguments, TimeLimit time_limit) {
  const std::optional<std::filesystem::path> path = find_system_program(name);
  if (!path) return std::unexpected(std::string(kSystemProgramNotFound));
  return run_found(*path, arguments, time_limit);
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
