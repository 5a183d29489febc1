/*
 * Covers three system folders with small empty tmpfs mounts by running the mount tool, but only
 * inside a private mount namespace, and runs umount on each recorded mount, newest first, when the
 * object ends.
 */
#include "kit/system_rows_shadow.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "kit/mount_namespace.h"
#include "platform/run/process_runner.h"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

bool run_mount_tool(const std::string& program, const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process(program, arguments);
  return ran && ran->exit_code == 0;
}

}  // namespace

SystemRowsShadow::SystemRowsShadow() {
  if (!in_private_mount_namespace()) return;
  for (const char* row : {"/var/tmp", "/var/crash", "/var/lib/systemd/coredump"}) {
    std::error_code error;
    // symlink_status does not follow links, so only a real directory is covered; a symlink or a
    // missing folder is skipped.
    if (!fs::is_directory(fs::symlink_status(row, error))) continue;
    // A failed mount returns before ready_ is set, and folders already mounted stay in mounted_ so
    // the destructor still unmounts them.
    if (!run_mount_tool("mount", {"-t", "tmpfs", "-o", "size=1m,mode=1777", "tmpfs", row})) return;
    mounted_.emplace_back(row);
  }
  ready_ = true;
}

std::vector<std::string> SystemRowsShadow::covered() const {
  std::vector<std::string> rows;
  for (const fs::path& row : mounted_) rows.push_back(row.string());
  return rows;
}

SystemRowsShadow::~SystemRowsShadow() {
  // Unmounts in reverse order of mounting, so a later mount is removed before any earlier one.
  for (auto row = mounted_.rbegin(); row != mounted_.rend(); ++row) {
    run_mount_tool("umount", {row->string()});
  }
}

}  // namespace talvo::test
