#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace talvo::platform {

// How far one measurement may go.
struct FragmentBounds {
  std::uint64_t max_files = 100'000;
  std::chrono::seconds max_time{30};
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

struct Fragmentation {
  std::uint64_t files = 0;             // regular files whose layout was read
  std::uint64_t fragmented_files = 0;  // laid out in more than one piece
  std::uint64_t bytes = 0;
  std::uint64_t fragmented_bytes = 0;
  std::uint64_t unreadable = 0;  // files that could not be opened or mapped
  bool bounded = false;          // the file or time bound ended the walk

  bool operator==(const Fragmentation&) const = default;
};

// How many pieces the open file is laid out in on its disk, through FIEMAP
// with FIEMAP_FLAG_SYNC (data still in memory is written first, so that it
// has its place): extents that follow each other on the disk, directly or
// across a hole in the file, count as one piece, as filefrag counts them. The errno value when the
// file system cannot tell.
std::expected<std::uint64_t, int> file_pieces(int fd);

// Walks the regular files below `root` on its own file system, not following
// links, and reads the layout of each. Fails when the file system gives no
// layout at all (no FIEMAP) or the root cannot be walked.
std::expected<Fragmentation, std::string> measure_fragmentation(const std::string& root,
                                                                const FragmentBounds& bounds);

}  // namespace talvo::platform
