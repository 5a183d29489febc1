/*
 * Takes the lock file "index.lock" in the quarantine folder, after refused_store_path gets a
 * chance to reject that path.
 */
#include "quarantine/change_lock.h"

#include "store/data_folder.h"

namespace talvo {
namespace {

// "index.lock" in the quarantine folder.
std::filesystem::path quarantine_lock_path() {
  return quarantine_dir() / "index.lock";
}

}  // namespace

std::expected<platform::FileLock, std::string> lock_quarantine_changes() {
  const std::filesystem::path path = quarantine_lock_path();
  // When it gives a reason, that reason is the failure and no lock is tried.
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(std::move(*refused));
  }
  return platform::FileLock::acquire(path);
}

}  // namespace talvo
