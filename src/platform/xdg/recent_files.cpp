#include "platform/xdg/recent_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/tree_walk.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/glib_owner.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// GLib reads a list of any size whole; the desktop's lists stay far below
// this. The text read and GLib's parse of it take under three times the
// list (350 MiB for 128 MiB of entries), so under 512 MiB at the cap.
constexpr std::size_t kListCap = 128u << 20;

std::string history_path_text(const fs::path& path) {
  return replace_invalid_utf8(path.native());
}

// GLib's own empty list, and how many entries GLib read in `text`. The
// empty list is written afresh: removing the entries one by one takes GLib
// a time that grows with the square of their number.
struct EmptiedList {
  std::uint64_t entries = 0;
  std::string text;
};

std::expected<EmptiedList, std::string> emptied_list(std::string_view text) {
  GlibError error;
  gint entries = 0;
  {
    const BookmarkFileOwner bookmarks(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_data(bookmarks.get(), text.data(), text.size(), error.out())) {
      return std::unexpected(error.text("liste illisible"));
    }
    entries = g_bookmark_file_get_size(bookmarks.get());
  }
  const BookmarkFileOwner empty(g_bookmark_file_new());
  gsize length = 0;
  const CharsOwner emptied(g_bookmark_file_to_data(empty.get(), &length, error.out()));
  if (!emptied) return std::unexpected(error.text("liste impossible à écrire"));
  return EmptiedList{static_cast<std::uint64_t>(std::max(entries, 0)),
                     std::string(emptied.get(), length)};
}

}  // namespace

std::optional<fs::path> recent_files_list() {
  const std::optional<fs::path> data = data_home();
  if (!data) return std::nullopt;
  return *data / "recently-used.xbel";
}

std::optional<fs::path> thumbnail_cache() {
  const std::optional<fs::path> cache = cache_home();
  if (!cache) return std::nullopt;
  return *cache / "thumbnails";
}

std::expected<std::uint64_t, std::string> clear_recent_files(const fs::path& list) {
  const std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(list, {.cap = kListCap});
  if (!text) {
    return std::unexpected(fmt::format("{} : {}", history_path_text(list), text.error().text));
  }
  if (!*text || is_blank(**text)) return 0;
  const std::expected<EmptiedList, std::string> emptied = emptied_list(**text);
  if (!emptied)
    return std::unexpected(fmt::format("{} : {}", history_path_text(list), emptied.error()));
  if (emptied->entries == 0) return 0;
  if (auto written = write_file(list, emptied->text, {.mode = 0600}); !written) {
    return std::unexpected(fmt::format("{} : {}", history_path_text(list), written.error().text));
  }
  return emptied->entries;
}

CacheCleanup clear_thumbnail_cache(const fs::path& cache) {
  CacheCleanup cleanup;
  const std::expected<Descriptor, int> root =
      open_folder(kWorkingFolder, cache.native(), {.policy = FolderPolicy::no_link_at_end});
  if (!root) {
    if (root.error() != ENOENT)
      cleanup.failure =
          fmt::format("{} : {}", history_path_text(cache), os_error_text(root.error()));
    return cleanup;
  }
  const std::string root_path = cache.native();
  const TreeWalkMisses missed = walk_tree(
      *root, root_path,
      TreeVisitor{.take = [](const TreeEntry&) { return true; },
                  .entry =
                      [&](const TreeEntry& entry) {
                        if (const auto removed = remove_tree_entry(entry)) {
                          ++cleanup.removed;
                        } else if (!cleanup.failure) {
                          cleanup.failure = fmt::format("{} : {}", replace_invalid_utf8(entry.path),
                                                        os_error_text(removed.error()));
                        }
                      },
                  .folder_done = [](const TreeEntry&) {}});
  // A folder that could not be read kept its files.
  if (!cleanup.failure && missed.folders > 0) cleanup.failure = missed.first_reason;
  return cleanup;
}

}  // namespace talvo::platform
