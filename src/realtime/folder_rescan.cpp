#include "realtime/folder_rescan.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/scan_engine.h"
#include "platform/walk/folder_walk.h"
#include "realtime/changed_file.h"
#include "realtime/restored_files.h"
#include "realtime/scannable_change.h"
#include "realtime/watch_events.h"

namespace talvo {
namespace {

// What one walk of a watched folder takes: files in the kept folders, and
// the folders on the way to them.
class RescanFilter {
 public:
  RescanFilter(std::vector<std::string_view> kept, platform::WallNanos since,
               const std::string& data_folder, ScannedFiles& scanned)
      : kept_(std::move(kept)), since_(since), data_folder_(data_folder), scanned_(scanned) {}

  // True leaves the entry out of the walk.
  bool leave_out(const platform::WalkEntry& entry) {
    if (is_within_folder(entry.path, data_folder_)) return true;
    if (entry.is_folder()) return !on_the_way(entry.below_root);
    return !wanted_file(entry);
  }

 private:
  bool on_the_way(std::string_view below) const {
    return std::ranges::any_of(kept_, [&](std::string_view folder) {
      return lies_in_folder(below, folder) || lies_in_folder(folder, below);
    });
  }

  bool in_kept_folder(std::string_view below) const {
    return std::ranges::any_of(
        kept_, [&](std::string_view folder) { return lies_in_folder(below, folder); });
  }

  bool wanted_file(const platform::WalkEntry& entry) {
    if (!in_kept_folder(entry.below_root)) return false;
    const std::optional<platform::FileTimes> times =
        platform::times_in_folder(entry.folder_handle, entry.name.data());
    if (!times || !times->changed_since(since_) || !is_scannable_change(*times, entry.name)) {
      return false;
    }
    if (scanned_.unchanged_since_scanned(*times) || take_restored_mark(entry.path)) return false;
    scanned_.note(*times);
    return true;
  }

  std::vector<std::string_view> kept_;
  platform::WallNanos since_;
  const std::string& data_folder_;
  ScannedFiles& scanned_;
};

platform::WallNanos reach_back(platform::WallNanos since) {
  const platform::WallNanos margin =
      std::chrono::duration_cast<std::chrono::nanoseconds>(kFileTimeMargin).count();
  return since > margin ? since - margin : 0;
}

}  // namespace

void rescan_kept_folders(const std::shared_ptr<RealtimeState>& state,
                         const FolderBacklog::Taken& taken, const std::string& data_folder,
                         ScannedFiles& scanned, DetectionQueue& detections) {
  std::vector<const WatchRoot*> roots;
  for (const BacklogFolder& folder : taken.folders) {
    if (std::ranges::find(roots, folder.root) == roots.end()) roots.push_back(folder.root);
  }
  for (const WatchRoot* root : roots) {
    std::vector<std::string_view> kept;
    for (const BacklogFolder& folder : taken.folders) {
      if (folder.root == root) kept.push_back(folder.below);
    }
    RescanFilter filter(std::move(kept), reach_back(taken.since), data_folder, scanned);
    // Each file is taken in as it is read: a rescan of thousands of files on a
    // busy machine lasts long, and a threat it meets early is not left in
    // place until the end.
    RealtimeTally tally;
    std::string last_read;
    const ScanSummary summary = rescan_folder_silent(
        root->path, root->handle.get(),
        [&filter](const platform::WalkEntry& entry) { return filter.leave_out(entry); },
        [&](std::string_view path, const ScanSummary& so_far) {
          last_read.assign(path);
          take_realtime_progress(state, so_far, tally, path, detections);
        },
        kRealtimeReadCap);
    // The record of the last file read comes after its report.
    take_realtime_progress(state, summary, tally, last_read, detections);
  }
}

}  // namespace talvo
