#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace talvo::platform {

// An exclusive advisory lock on a lock file, held until the value is dropped.
// It serialises a store's load-change-save cycle between threads and between
// processes alike: every holder opens the file anew, so two holders in one
// process exclude each other as two processes do. The lock file is created
// when missing (mode 0600, never through a link) and never removed, so that
// every process locks the same file.
class FileLock {
 public:
  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Waits for the lock. Failures carry the system error text.
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& lock_file);

 private:
  explicit FileLock(int fd);
  int fd_ = -1;
};

}  // namespace talvo::platform
