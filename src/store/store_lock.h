#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/files/file_lock.h"

namespace talvo {

// Held from the load to the save of one change of a store, so that no change
// is lost: the mutex keeps out the other threads of this process, the lock
// file ("<store>.lock" beside the store file, created mode 0600 and never
// removed) other running copies of the program. When the lock file cannot be
// opened, the change still runs under the mutex; its save then most likely
// fails too, and in the same way.
struct StoreChangeLock {
  std::unique_lock<std::mutex> threads;
  std::optional<platform::FileLock> processes;
};

StoreChangeLock lock_store_changes(std::mutex& threads, const std::filesystem::path& store_file);

}  // namespace talvo
