#include "store/store_lock.h"

namespace talvo {

StoreChangeLock lock_store_changes(std::mutex& threads, const std::filesystem::path& store_file) {
  StoreChangeLock lock{std::unique_lock(threads), std::nullopt};
  std::filesystem::path lock_file = store_file;
  lock_file.replace_extension(".lock");
  if (auto held = platform::FileLock::acquire(lock_file)) lock.processes = std::move(*held);
  return lock;
}

}  // namespace talvo
