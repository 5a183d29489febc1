/*
 * Opens a queued change through its watched folder's descriptor rather than by path, and keeps it
 * only when its times say it is worth a scan.
 */
#include "realtime/settled_file.h"

#include "platform/files/beneath_open.h"
#include "realtime/scannable_change.h"

namespace talvo {

std::optional<SettledFile> open_settled_file(const WatchRoots& roots, std::string_view path) {
  std::optional<RootedPath> rooted = roots.locate(path);
  // An empty remainder is the watched folder itself, never a file to scan.
  if (!rooted || rooted->below.empty()) return std::nullopt;
  std::expected<platform::FileBeneath, int> opened =
      platform::open_file_beneath(rooted->root->handle.get(), rooted->below);
  if (!opened) return std::nullopt;
  const std::optional<platform::FileTimes> times = platform::times_of_open_file(opened->file.get());
  if (!times || !is_scannable_change(*times, opened->name)) return std::nullopt;
  // The identity is taken from the open descriptor, so it names the file actually opened even if
  // its path has since moved.
  return SettledFile{
      .path = std::string(path),
      .found = {rooted->root->path, std::move(rooted->below), times->identity.device,
                times->identity.inode},
      .file = std::move(opened->file),
      .folders = std::move(opened->folders),
      .times = *times,
  };
}

}  // namespace talvo
