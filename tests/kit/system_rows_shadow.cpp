#include "kit/system_rows_shadow.h"

#include <string>
#include <system_error>

#include "platform/run/process_runner.h"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

bool run_mount_tool(const std::string& program, const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process(program, arguments);
  return ran && ran->exit_code == 0;
}

bool in_private_mount_namespace() {
  std::error_code mine_error;
  std::error_code first_error;
  const fs::path mine = fs::read_symlink("/proc/self/ns/mnt", mine_error);
  const fs::path first = fs::read_symlink("/proc/1/ns/mnt", first_error);
  return !mine_error && !first_error && mine != first;
}

}  // namespace

SystemRowsShadow::SystemRowsShadow() {
  if (!in_private_mount_namespace()) return;
  for (const char* row : {"/var/tmp", "/var/crash", "/var/lib/systemd/coredump"}) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(row, error))) continue;
    if (!run_mount_tool("mount", {"-t", "tmpfs", "-o", "size=1m,mode=1777", "tmpfs", row})) return;
    mounted_.emplace_back(row);
  }
  ready_ = true;
}

SystemRowsShadow::~SystemRowsShadow() {
  for (auto row = mounted_.rbegin(); row != mounted_.rend(); ++row) {
    run_mount_tool("umount", {row->string()});
  }
}

}  // namespace talvo::test
