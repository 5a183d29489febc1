/*
 * Keeps a bounded set of folders, each a watched root plus a path below it, where no kept folder
 * lies in another. add places a path under its root, and insert drops whatever a new folder
 * covers. merge_upwards replaces the deepest folders by their parents once the set is past its
 * limit. since_ holds the earliest change time, and the two touch times decide when the set is
 * due. take hands everything out and resets all of it.
 */
#include "realtime/folder_backlog.h"

#include <algorithm>
#include <utility>

namespace talvo {
namespace {

// "a/b/f" gives "a/b"; a name with no slash gives "", the watched folder itself.
std::string_view parent_of(std::string_view below) {
  const std::size_t slash = below.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
}

// "" is depth 0, "a" is 1, "a/b" is 2.
std::size_t depth_of(std::string_view below) {
  if (below.empty()) return 0;
  return 1 + static_cast<std::size_t>(std::ranges::count(below, '/'));
}

bool covered_by(const BacklogFolder& folder, const BacklogFolder& by) {
  return folder.root == by.root && lies_in_folder(folder.below, by.below);
}

}  // namespace

bool lies_in_folder(std::string_view below, std::string_view folder) {
  if (folder.empty()) return true;
  if (!below.starts_with(folder)) return false;
  // The slash check keeps "ab" out of "a" while "a/b" lies in it; an empty folder holds every
  // path.
  return below.size() == folder.size() || below[folder.size()] == '/';
}

FolderBacklog::FolderBacklog(std::shared_ptr<const WatchRoots> roots) : roots_(std::move(roots)) {}

bool FolderBacklog::add(std::string_view path, bool whole_folder, platform::WallNanos not_before) {
  if (!roots_) return false;
  std::optional<RootedPath> rooted = roots_->locate(path);
  if (!rooted) return false;
  // A not_before of 0 (unknown) brings since_ down to 0.
  since_ = std::min(since_, not_before);
  const std::string_view below = rooted->below;
  // A changed file "a/b/f" keeps its folder "a/b"; a whole-folder change keeps the path itself.
  insert({rooted->root, std::string(whole_folder ? below : parent_of(below))});
  return true;
}

bool FolderBacklog::covers(std::string_view path) const {
  if (folders_.empty() || !roots_) return false;
  const std::optional<RootedPath> rooted = roots_->locate(path);
  if (!rooted) return false;
  return std::ranges::any_of(folders_, [&](const BacklogFolder& folder) {
    return folder.root == rooted->root && lies_in_folder(rooted->below, folder.below);
  });
}

void FolderBacklog::absorb(FolderBacklog&& other) {
  if (other.folders_.empty()) return;
  since_ = std::min(since_, other.since_);
  for (BacklogFolder& folder : other.folders_) insert(std::move(folder));
  other.take();
}

void FolderBacklog::touch(Clock::time_point now) {
  if (!first_touch_) first_touch_ = now;
  last_touch_ = now;
}

bool FolderBacklog::due(Clock::time_point now, Clock::duration quiet,
                        Clock::duration longest) const {
  if (folders_.empty()) return false;
  // A backlog that holds folders but was never touched is due at once.
  if (!last_touch_ || !first_touch_) return true;
  // With a quiet time of 1.2 s and a longest wait of 10 s, changes arriving every second from 0 s
  // make the backlog due at 10 s.
  return now - *last_touch_ >= quiet || now - *first_touch_ >= longest;
}

FolderBacklog::Taken FolderBacklog::take() {
  Taken taken{std::exchange(folders_, {}), since_};
  // The maximum stands for "no time yet", so the first min in add or absorb takes the new time.
  since_ = std::numeric_limits<platform::WallNanos>::max();
  first_touch_.reset();
  last_touch_.reset();
  return taken;
}

void FolderBacklog::insert(BacklogFolder folder) {
  // A folder already covered adds nothing. Otherwise the kept folders it covers are removed, so no
  // kept folder lies in another.
  if (std::ranges::any_of(folders_, [&](const auto& kept) { return covered_by(folder, kept); })) {
    return;
  }
  std::erase_if(folders_, [&](const BacklogFolder& kept) { return covered_by(kept, folder); });
  folders_.push_back(std::move(folder));
  merge_upwards();
}

void FolderBacklog::merge_upwards() {
  // Never fewer places than watched folders: each keeps at least itself.
  const std::size_t limit = std::max(kBacklogFolderLimit, roots_->roots().size());
  while (folders_.size() > limit) {
    // Ties go to the first folder found. Each pass puts a folder one level nearer its root and
    // removes it along with what its parent covers. Depth-zero folders number at most one per
    // root, which stays within the limit.
    const auto deepest = std::ranges::max_element(
        folders_, {}, [](const BacklogFolder& folder) { return depth_of(folder.below); });
    BacklogFolder parent{deepest->root, std::string(parent_of(deepest->below))};
    std::erase_if(folders_, [&](const BacklogFolder& kept) { return covered_by(kept, parent); });
    folders_.push_back(std::move(parent));
  }
}

}  // namespace talvo
