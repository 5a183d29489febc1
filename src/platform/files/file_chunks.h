#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// Reads a regular file from start to end and hands it over piece by piece, so
// that a file of any size is examined in bounded memory. A folder, a FIFO or a
// device is refused before anything is read (the open never waits on a FIFO).
// Failures carry the system error text.
std::expected<void, std::string> read_file_chunks(
    const std::filesystem::path& path, std::size_t chunk_size,
    const std::function<void(std::span<const unsigned char>)>& on_chunk);

// The same from an open regular file, from where it stands to its end.
std::expected<void, std::string> read_open_file_chunks(
    const Descriptor& file, std::size_t chunk_size,
    const std::function<void(std::span<const unsigned char>)>& on_chunk);

// A file that this program creates under a name that must not exist yet; a
// link in its place is never followed. Writing stops at the first failure.
class NewFileWriter {
 public:
  static std::expected<NewFileWriter, std::string> create(const std::filesystem::path& path);
  NewFileWriter(NewFileWriter&&) noexcept = default;
  NewFileWriter& operator=(NewFileWriter&&) noexcept = default;

  // False once a write has failed; later writes are then dropped.
  bool write(std::span<const unsigned char> bytes);
  // Closes the file; false when it could not be written whole.
  bool close();

 private:
  explicit NewFileWriter(int fd) : fd_(fd) {}
  Descriptor fd_;
  bool failed_ = false;
};

}  // namespace talvo::platform
