#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The one way the program writes a whole file. The bytes go to a temporary
// file created exclusively, never through a link (O_CREAT|O_EXCL|O_NOFOLLOW),
// under a random name beside the target; it is filled, flushed and then
// given the target's name in one step, so that readers see the old bytes or
// the new ones, never a part, even after a crash. The temporary file is
// removed on every failure, and what stood at the name is then unchanged,
// except after a failed flush of the folder (Kind::unflushed). A link in the
// target's place is replaced or refused, never written through.

// What happens to a name that is taken already.
enum class ExistingName {
  replace,  // the new file takes its place, a link's own place included
  keep,     // left alone, a dangling link included: the write fails (name_taken)
};

struct FileOwner {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// Bytes of a file held open, copied into the new file piece by piece rather
// than held in memory whole.
struct CopiedBytes {
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct WriteOptions {
  ExistingName existing = ExistingName::replace;
  // Exactly this mode, whatever the umask (the file is private until it is
  // set); none: 0644 less the umask.
  std::optional<std::uint32_t> mode = std::nullopt;
  // Given to the new file where this process may (root, or its own ids);
  // elsewhere the file stays this process's.
  std::optional<FileOwner> owner = std::nullopt;
  // The file is flushed before it takes the name, and the folder after.
  bool durable = true;
  // False: the folder is reached one component at a time, and a link in
  // place of any folder on the way refuses the write (link_on_the_way), so
  // that no folder swapped for a link sends the file elsewhere; paths of any
  // length work. The folder is never created.
  bool links_on_the_way = true;
  // A file that is a mount point of its own (on another device than its
  // folder, or one whose rename is refused as busy) cannot be replaced: it is
  // overwritten in place instead.
  bool in_place_when_mounted = false;
  // Asked last, once the new bytes are written and flushed and before they
  // take the name (or are written in place): false gives up without any
  // change (Kind::withdrawn).
  std::function<bool()> still_wanted = nullptr;
  // After `bytes`, these bytes of open files, in order; a file that has
  // fewer than named fails the write (EIO). Written in place, they may come
  // from the file itself as long as each lies at or after where it goes.
  std::vector<CopiedBytes> then_copy = {};
};

struct WriteFailure {
  enum class Kind {
    reach,       // the target's folder could not be opened
    write,       // the new bytes could not be written and flushed
    name,        // they were, but could not take the target's name
    name_taken,  // ExistingName::keep, and something stands at the name
    withdrawn,   // still_wanted said no
    // They took the name, but the folder could not be flushed: after a crash
    // the name may hold the old bytes again. Replacing, the new bytes stay at
    // the name (the old ones are gone); keeping, the new name is taken back.
    unflushed,
  };
  Kind kind = Kind::write;
  int error_code = 0;  // the system error number behind `text`
  std::string text;    // the system error text ("message (os error N)")

  // A folder on the way is a link (links_on_the_way false).
  bool link_on_the_way() const;
  bool operator==(const WriteFailure&) const = default;
};

std::expected<void, WriteFailure> write_file(const std::filesystem::path& path,
                                             std::string_view bytes,
                                             const WriteOptions& options = {});

// The same for the file `name` in a folder held open (links_on_the_way does
// not apply).
std::expected<void, WriteFailure> write_file_at(int folder, std::string_view name,
                                                std::string_view bytes,
                                                const WriteOptions& options = {});

// The writer's append form, for logs: the bytes go to the file's end in one
// write, so that the lines of several threads or processes never interleave.
// A missing file is created exclusively, with exactly `mode`; a link at the
// name, or anything but a regular file there, is refused (ELOOP, EINVAL) and
// never written through. It allocates nothing and calls only
// async-signal-safe functions, so that a fatal-signal handler may use it.
// Failures are errno values.
std::expected<void, int> append_to_file(const char* path, std::string_view bytes,
                                        std::uint32_t mode = 0600);

// True for the name of a temporary file that a write of the file named
// `file` makes, or that this program made before in the hosts file's folder.
bool is_temporary_copy_name(std::string_view name, std::string_view file);

}  // namespace talvo::platform
