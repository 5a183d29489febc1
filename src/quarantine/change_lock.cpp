#include "quarantine/change_lock.h"

#include "store/data_folder.h"

namespace talvo {

std::filesystem::path quarantine_lock_path() {
  return quarantine_dir() / "index.lock";
}

std::expected<platform::FileLock, std::string> lock_quarantine_changes() {
  return platform::FileLock::acquire(quarantine_lock_path());
}

}  // namespace talvo
