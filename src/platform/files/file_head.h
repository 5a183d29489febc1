#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/walk/folder_walk.h"

namespace talvo::platform {

// One buffer reused for every file of a scan: it grows to the largest head
// read so far and is never shrunk, so a scan allocates only a few times.
class ReadBuffer {
 public:
  std::span<const unsigned char> bytes() const { return {data_.get(), size_}; }
  std::size_t capacity() const { return capacity_; }
  // The file those bytes were read from, by the descriptor that read them.
  FileIdentity identity() const { return identity_; }
  // Its size when it was opened; 0 for files of kernel views.
  std::uint64_t file_size() const { return file_size_; }

 private:
  friend class HeadReader;
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  FileIdentity identity_;
  std::uint64_t file_size_ = 0;
};

// Reads a regular file from its start up to its end or `cap` bytes, whichever
// comes first, into the buffer (emptied first). Other processes may read,
// write and delete the file meanwhile. False when the file cannot be opened
// or read, or is no regular file: the buffer's content is then undefined.
bool read_file_head(const std::filesystem::path& path, std::uint64_t cap, ReadBuffer& buffer);

// The same in two steps, keeping the file open for read_at: what a scan
// looks at inside the file (archive members) is read through the descriptor
// whose head was read. A file met by a walk is opened while the walk still
// holds its folder, and a link put in its place is not followed; an invalid
// descriptor means the file could not be opened.
Descriptor open_walked_file(const WalkEntry& file);
Descriptor open_file_for_reading(const std::filesystem::path& path);
bool read_file_head_kept(const Descriptor& file, std::uint64_t cap, ReadBuffer& buffer);

// Up to bytes.size() bytes from `offset`, wherever the descriptor stands:
// how many were read (0 at the end), or none when reading failed.
std::optional<std::size_t> read_at(const Descriptor& file, std::uint64_t offset,
                                   std::span<unsigned char> bytes);

// The size of the open file when it is a regular file.
std::optional<std::uint64_t> regular_file_size(const Descriptor& file);

}  // namespace talvo::platform
