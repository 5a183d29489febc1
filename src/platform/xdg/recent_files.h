#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

// The user's recent-files list ($XDG_DATA_HOME/recently-used.xbel) and
// thumbnail cache ($XDG_CACHE_HOME/thumbnails); none without a home.
std::optional<std::filesystem::path> recent_files_list();
std::optional<std::filesystem::path> thumbnail_cache();

// Empties the list through GLib's bookmark file, replacing it atomically
// with the valid empty list GLib writes (a link in its place is replaced,
// never written through); how many entries GLib counted in it. A missing,
// empty or already emptied list is left alone; one GLib cannot read is a
// failure with GLib's message. Lists GLib reads are read up to 128 MiB, so
// that the clear holds under 512 MiB of memory; a longer one is a failure
// that says so.
std::expected<std::uint64_t, std::string> clear_recent_files(const std::filesystem::path& list);

// What emptying the thumbnail cache did.
struct CacheCleanup {
  std::uint64_t removed = 0;
  // The first file that could not be removed, or folder that could not be read.
  std::optional<std::string> failure;
};

// Removes every file and link below the cache folder, walked through folder
// handles so that no link is followed; the folders stay. A cache folder that
// is a link or no folder is refused; a missing one holds nothing.
CacheCleanup clear_thumbnail_cache(const std::filesystem::path& cache);

}  // namespace talvo::platform
