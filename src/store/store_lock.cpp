/*
 * Locks the thread mutex, then tries a file lock beside the store; a refused lock path or failed
 * acquire keeps only the mutex.
 */
#include "store/store_lock.h"

#include "store/data_folder.h"

namespace talvo {

StoreChangeLock lock_store_changes(std::mutex& threads, const std::filesystem::path& store_file) {
  StoreChangeLock lock{std::unique_lock(threads), std::nullopt};
  std::filesystem::path lock_file = store_file;
  // For example, store.json gives store.lock in the same folder.
  lock_file.replace_extension(".lock");
  if (refused_store_path(lock_file)) return lock;
  if (auto held = platform::FileLock::acquire(lock_file)) lock.processes = std::move(*held);
  return lock;
}

}  // namespace talvo
