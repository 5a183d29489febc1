#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvo::platform {

// Files that the system owns and the program edits for the user, such as the
// hosts file. They may be links, and in containers a mount point of their own.

struct SystemFileFailure {
  enum class Kind {
    read,            // `text`: the system error text ("message (os error N)")
    too_large,       // more than the cap; nothing was read
    would_pass_cap,  // the change would make it more than the cap; nothing was written
    refused,         // `text`: the change's own reason
    read_only,       // the owner may not write it; `mode` is its mode
    write,           // `text`: the system error text
    kept_changing,   // another program changed it during every attempt
  };
  Kind kind = Kind::read;
  std::string text;
  std::uint32_t mode = 0;
  int error_code = 0;  // the system error number behind `text`, where there is one

  bool operator==(const SystemFileFailure&) const = default;
};

// The whole content of a regular file of at most `max_bytes`, following links.
// Anything else (a folder, a FIFO, a device) is refused without waiting on it,
// and a larger file before anything is read.
std::expected<std::string, SystemFileFailure> read_system_file(const std::filesystem::path& path,
                                                               std::size_t max_bytes);

// The new content for the content read, or none when nothing is to be written;
// a failure text refuses the change.
using SystemFileChange =
    std::function<std::expected<std::optional<std::string>, std::string>(std::string_view)>;

// Reads an existing file, hands its content to `change` and replaces the
// content with the answer. From the read to the replacement the file itself
// is held under an advisory lock (flock), so that two programs that lock it
// never lose each other's changes; a change that finds the file was changed
// meanwhile by a program that does not lock (size, time or inode differ before
// the rename) starts again from a new read, a few times. A link keeps
// pointing where it did: the file it leads to is the one replaced. The new
// bytes go to a temporary file created exclusively under a random name beside
// that file, with its mode and owner, flushed and renamed over it, so readers
// see the old or the new content, never a mix; the temporary file is removed
// on every failure. A file mounted on its own (another device than its folder,
// or a rename refused as busy) is written in place instead. A file its owner
// may not write, an immutable one or one larger than `max_bytes` is left
// untouched, and so is a file that the change would make larger than that.
std::expected<void, SystemFileFailure> change_system_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes,
                                                          const SystemFileChange& change);

// The bytes from `from` up to `to` (excluded) of a file.
struct ByteRange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  bool operator==(const ByteRange&) const = default;
};

// Hands a file's bytes over piece by piece, from its start up to its size
// when it was locked; false when reading failed.
using FilePieces =
    std::function<bool(const std::function<void(std::span<const unsigned char>)>& on_piece)>;

// What to remove from the content the pieces give; none when nothing is to be
// written; a failure text refuses the change.
using SystemFileCut =
    std::function<std::expected<std::optional<ByteRange>, std::string>(const FilePieces& pieces)>;

// As change_system_file, for a change that only removes bytes: the file is
// read piece by piece and what stays is copied to the new file the same way,
// so that a file of up to `max_bytes` is changed in bounded memory.
std::expected<void, SystemFileFailure> cut_system_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes,
                                                       const SystemFileCut& cut);

// Removes the temporary copies that changes of `path` left beside the file it
// leads to (a change killed half-way) when they are older than `age`: regular
// files of this user only, by their name (is_temporary_copy_name).
void remove_stale_copies(const std::filesystem::path& path, std::chrono::seconds age);

}  // namespace talvo::platform
