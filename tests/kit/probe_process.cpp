#include "kit/probe_process.h"

#include <system_error>
#include <thread>

#include "platform/proc/process_table.h"

namespace talvo::test {

ProbeProcess::ProbeProcess(const std::string& name) : name_(name) {
  const std::filesystem::path program = folder_ / name;
  std::error_code error;
  std::filesystem::copy_file("/bin/sleep", program, error);
  if (error) return;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all, error);
  // Started by a shell of ours, not by this process: the program's own
  // children are never listed nor closed, and the probe stands for another
  // program. The shell ends with the probe's status.
  auto started = test::ChildProcess::start("/bin/sh", {"-c", "\"$0\" 600 & wait $!", program.string()},
                                           folder_ / "output.txt");
  if (started) child_.emplace(std::move(*started));
}

bool ProbeProcess::wait_until_listed() {
  if (!child_) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const platform::ProcessInfo& process : platform::list_processes()) {
      if (static_cast<int>(process.parent_pid) == child_->pid() && process.name == name_) {
        pid_ = static_cast<int>(process.pid);
        return true;
      }
    }
    std::this_thread::yield();
  }
  return false;
}

std::optional<int> ProbeProcess::wait_for_exit(std::chrono::milliseconds wait) {
  if (!child_) return std::nullopt;
  return child_->wait_for_exit(wait);
}

}  // namespace talvo::test
