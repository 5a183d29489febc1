#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvo::test {

// A program left running beside the caller (a helper service, a program under
// test), in a process group of its own, with the caller's environment, both
// output streams appended to one file and standard input on /dev/null. It is
// stopped, with its whole group, when the object goes.
class ChildProcess {
 public:
  static std::expected<ChildProcess, std::string> start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::filesystem::path& output_file);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  // The exit code once it has ended within the wait (128 + signal number when
  // a signal ended it); none while it still runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds wait);
  // Asks the group to end (SIGTERM), then forces it (SIGKILL) after the grace
  // time; returns the exit code.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  int pid_ = -1;
  std::optional<int> exit_code_;
};

}  // namespace talvo::test
