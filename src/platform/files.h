#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::platform {

// Failures carry the system error text ("message (os error N)").
using FileResult = std::expected<void, std::string>;

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// Creates or truncates the file, writes every byte and flushes it to disk.
FileResult write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// rename(2) of `from` onto `to`, replacing it; the error code when it fails.
// Callers that handle some failures themselves (a busy mount point) use it.
std::expected<void, int> rename_over(const std::filesystem::path& from,
                                     const std::filesystem::path& to);

// Renames `from` onto `to`, replacing it, and makes the rename durable.
FileResult replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes a uniquely named temporary file beside `path`, flushes it and renames
// it onto `path`: readers see the old bytes or the new ones, never a mix, even
// after a crash or a power cut.
FileResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Appends the bytes with one write to a file opened for appending (created when
// missing), so lines from several threads never interleave.
FileResult append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Test seam: while an instance lives, rename_over and replace_file (and so
// write_file_atomic) fail with the given error code before renaming, as a crash or a full disk
// between the write and the rename would.
class ScopedRenameFailure {
 public:
  explicit ScopedRenameFailure(int code);
  ScopedRenameFailure(const ScopedRenameFailure&) = delete;
  ScopedRenameFailure& operator=(const ScopedRenameFailure&) = delete;
  ~ScopedRenameFailure();

 private:
  int previous_;
};

}  // namespace talvo::platform
