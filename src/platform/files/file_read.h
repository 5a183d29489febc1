#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// The one way the program reads a whole file: regular files only, opened
// without blocking and checked with fstat before anything is read, so that
// a FIFO, a device or a folder in the file's place costs no wait, and a file
// larger than the cap neither time nor memory.

struct ReadOptions {
  // A larger file is refused before it is read, and one that grows past the
  // cap while it is read as well.
  std::size_t cap = 0;
  // False: a link at the file's name is refused (ELOOP) instead of followed.
  bool follow_links = true;
};

struct ReadFailure {
  // ENOENT no such file, EISDIR a folder, EINVAL anything else that is no
  // regular file, EFBIG larger than the cap; otherwise what the system said.
  int error_code = 0;
  std::string text;  // the system error text ("message (os error N)")

  bool missing() const;
  bool too_large() const;
  bool operator==(const ReadFailure&) const = default;
};

// A regular file opened for reading and found no larger than the cap.
struct OpenFile {
  Descriptor fd;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // its permission bits
};

std::expected<OpenFile, ReadFailure> open_regular_file(const std::filesystem::path& path,
                                                       const ReadOptions& options);

// What is left to read of an open file, at most `cap` bytes.
std::expected<std::string, ReadFailure> read_open_file(const OpenFile& file, std::size_t cap);

// The next bytes of an open file, read into `buffer`: as many as it holds or
// as are left, 0 at the end. For a reader that stops once it has what it
// keeps; the caller counts the bytes against its cap.
std::expected<std::size_t, ReadFailure> read_open_file_into(const OpenFile& file,
                                                            std::span<char> buffer);

// The whole content: open_regular_file, then read_open_file.
std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& path,
                                                  const ReadOptions& options);

// The whole content of the entry `name` of the open folder `folder`.
std::expected<std::string, ReadFailure> read_file_at(int folder, const char* name,
                                                     const ReadOptions& options);

// The whole content of a path, with none when no file of that name exists.
std::expected<std::optional<std::string>, ReadFailure> read_file_if_present(
    const std::filesystem::path& path, const ReadOptions& options);

}  // namespace talvo::platform
