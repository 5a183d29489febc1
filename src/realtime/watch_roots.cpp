/*
 * Opens each watched folder once as a descriptor and maps a changed path back to the deepest
 * folder holding it. The rest of the path is returned as a relative path that never climbs out
 * through "..". Folders that fail to open are left out without a word, so nothing below them is
 * ever located.
 */
#include "realtime/watch_roots.h"

#include <algorithm>

#include "platform/files/folder_opener.h"
#include "realtime/watch_events.h"

namespace talvo {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

bool climbs(std::string_view below) {
  // Looks at every slash-separated component, the last one included. So "a/../b" and "a/.." climb,
  // while "a/..b" does not.
  for (std::size_t start = 0; start <= below.size();) {
    const std::size_t slash = std::min(below.find('/', start), below.size());
    if (below.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace

std::shared_ptr<const WatchRoots> WatchRoots::open(const std::vector<std::string>& folders) {
  auto opened = std::make_shared<WatchRoots>();
  for (const std::string& folder : folders) {
    // Duplicates are compared as written, so "/x" and "/x/" are opened twice.
    if (std::ranges::find(opened->roots_, folder, &WatchRoot::path) != opened->roots_.end()) {
      continue;
    }
    std::expected<platform::Descriptor, int> handle =
        platform::open_folder(platform::kWorkingFolder, folder);
    if (handle) opened->roots_.push_back({folder, std::move(*handle)});
  }
  return opened;
}

std::optional<RootedPath> WatchRoots::locate(std::string_view path) const {
  const WatchRoot* best = nullptr;
  std::size_t best_length = 0;
  for (const WatchRoot& root : roots_) {
    const std::string_view folder = without_trailing_slashes(root.path);
    // The longest matching folder wins, and on equal length the one listed first. With roots "/h"
    // and "/h/Docs", the path "/h/Docs/a" gives root "/h/Docs" with "a" below.
    if (!is_within_folder(path, folder) || (best && folder.size() <= best_length)) continue;
    best = &root;
    best_length = folder.size();
  }
  if (!best) return std::nullopt;
  // The cut uses the trimmed root length; for root "/" and path "/a" it leaves "a" once the
  // leading slashes are removed.
  std::string_view below = path.substr(best_length);
  while (below.starts_with('/')) below.remove_prefix(1);
  while (below.ends_with('/')) below.remove_suffix(1);
  if (climbs(below)) return std::nullopt;
  return RootedPath{best, std::string(below)};
}

}  // namespace talvo
