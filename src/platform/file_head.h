#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "platform/descriptor.h"
#include "platform/file_identity.h"
#include "platform/folder_walk.h"

namespace talvo::platform {

// One buffer reused for every file of a scan: it grows to the largest head
// read so far and is never shrunk, so a scan allocates only a few times.
class ReadBuffer {
 public:
  std::span<const unsigned char> bytes() const { return {data_.get(), size_}; }
  std::size_t capacity() const { return capacity_; }
  // The file those bytes were read from, by the descriptor that read them.
  FileIdentity identity() const { return identity_; }

 private:
  friend class HeadReader;
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  FileIdentity identity_;
};

// Reads a regular file from its start up to its end or `cap` bytes, whichever
// comes first, into the buffer (emptied first). Other processes may read,
// write and delete the file meanwhile. False when the file cannot be opened
// or read, or is no regular file: the buffer's content is then undefined.
bool read_file_head(const std::filesystem::path& path, std::uint64_t cap, ReadBuffer& buffer);

// The same for a file met by a walk; a link put in its place is not followed.
bool read_file_head(const WalkEntry& file, std::uint64_t cap, ReadBuffer& buffer);

// The same in two steps, for a file read later on another thread: it is
// opened while the walk still holds its folder, then read (and closed). An
// invalid descriptor means it could not be opened.
Descriptor open_walked_file(const WalkEntry& file);
bool read_file_head(Descriptor file, std::uint64_t cap, ReadBuffer& buffer);

// The same from a descriptor the caller keeps, read from the file's start.
bool read_open_file_head(const Descriptor& file, std::uint64_t cap, ReadBuffer& buffer);

// The size of the open file when it is a regular file.
std::optional<std::uint64_t> regular_file_size(const Descriptor& file);

}  // namespace talvo::platform
