#include "platform/files/file_fragments.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_head.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/folder_walk.h"

namespace talvo::platform {
namespace {

constexpr std::size_t kExtentsPerCall = 64;

// The request and the room for its extents, in one block as the ioctl wants.
struct ExtentRequest {
  alignas(
      fiemap) std::array<std::byte, sizeof(fiemap) + kExtentsPerCall * sizeof(fiemap_extent)> bytes;

  fiemap& map() { return *reinterpret_cast<fiemap*>(bytes.data()); }
  const fiemap_extent& extent(std::uint32_t index) {
    return reinterpret_cast<const fiemap_extent*>(bytes.data() + sizeof(fiemap))[index];
  }
};

bool has_no_place(const fiemap_extent& extent) {
  return (extent.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)) != 0;
}

// An extent continues the one before when it starts on the disk where that
// one ends, or where that one's blocks would reach it across a hole in the
// file (a punched range): the file still lies in one run on the disk.
bool continues(const fiemap_extent& before, const fiemap_extent& extent) {
  return extent.fe_physical == before.fe_physical + before.fe_length ||
         (extent.fe_logical > before.fe_logical &&
          extent.fe_physical == before.fe_physical + (extent.fe_logical - before.fe_logical));
}

bool is_unsupported(int code) {
  return code == EOPNOTSUPP || code == ENOTTY || code == ENOSYS;
}

}  // namespace

std::expected<std::uint64_t, int> file_pieces(int fd) {
  ExtentRequest request{};
  std::uint64_t pieces = 0;
  std::optional<fiemap_extent> previous;
  std::uint64_t start = 0;
  for (;;) {
    std::memset(request.bytes.data(), 0, request.bytes.size());
    request.map().fm_start = start;
    request.map().fm_length = FIEMAP_MAX_OFFSET - start;
    request.map().fm_extent_count = kExtentsPerCall;
    // Data not yet written has no place on the disk: written first, it has.
    request.map().fm_flags = FIEMAP_FLAG_SYNC;
    if (::ioctl(fd, FS_IOC_FIEMAP, &request.map()) != 0) return std::unexpected(errno);
    const std::uint32_t count = request.map().fm_mapped_extents;
    if (count == 0) return pieces;
    for (std::uint32_t i = 0; i < count; ++i) {
      const fiemap_extent& extent = request.extent(i);
      // Data not placed yet (delayed allocation) cannot be a separate piece.
      if (!has_no_place(extent)) {
        if (!previous || !continues(*previous, extent)) ++pieces;
        previous = extent;
      }
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return pieces;
    }
    const fiemap_extent& last = request.extent(count - 1);
    start = last.fe_logical + last.fe_length;
    if (start == 0 || start >= FIEMAP_MAX_OFFSET) return pieces;
  }
}

std::expected<Fragmentation, std::string> measure_fragmentation(const std::string& root,
                                                                const FragmentBounds& bounds) {
  if (const std::expected<Descriptor, int> folder = open_folder(kWorkingFolder, root); !folder) {
    return std::unexpected(
        fmt::format("{} : {}", replace_invalid_utf8(root), os_error_text(folder.error())));
  }
  Fragmentation found;
  std::optional<int> unsupported;
  const auto deadline = bounds.now() + bounds.max_time;
  FolderWalk walk(
      root,
      WalkOptions{
          .max_depth = std::nullopt, .leave_out = {}, .one_file_system = true, .not_entered = {}});
  while (const WalkEntry* entry = walk.next()) {
    if (found.files + found.unreadable >= bounds.max_files || bounds.now() >= deadline) {
      found.bounded = true;
      break;
    }
    const Descriptor fd = open_walked_file(*entry);
    const std::optional<std::uint64_t> file_size = regular_file_size(fd);
    if (!file_size) {
      ++found.unreadable;
      continue;
    }
    const std::expected<std::uint64_t, int> pieces = file_pieces(fd.get());
    if (!pieces) {
      if (is_unsupported(pieces.error()) && !unsupported) unsupported = pieces.error();
      ++found.unreadable;
      continue;
    }
    const std::uint64_t size = *file_size;
    ++found.files;
    found.bytes += size;
    if (*pieces > 1) {
      ++found.fragmented_files;
      found.fragmented_bytes += size;
    }
  }
  if (found.files == 0 && unsupported) {
    return std::unexpected(fmt::format(
        "le système de fichiers de {} ne donne pas l'emplacement de ses fichiers (FIEMAP) : {}",
        replace_invalid_utf8(root), os_error_text(*unsupported)));
  }
  return found;
}

}  // namespace talvo::platform
