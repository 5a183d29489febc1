#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kit/child_process.h"
#include "kit/temp_folder.h"

namespace talvo::test {

// A copy of `sleep` under a name of the test's own, left running: a process
// that the test may look for and stop. It is stopped when the object goes.
class ProbeProcess {
 public:
  explicit ProbeProcess(const std::string& name);

  bool running() const { return child_.has_value(); }
  // Known once it is listed.
  int pid() const { return pid_; }
  // Waits until the process table shows it under its name (after its exec).
  bool wait_until_listed();
  // The exit code once it ended within a few seconds; none while it runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds wait);

 private:
  std::string name_;
  TempFolder folder_;
  std::optional<test::ChildProcess> child_;  // the shell that started it
  int pid_ = -1;
};

}  // namespace talvo::test
