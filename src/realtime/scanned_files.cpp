#include "realtime/scanned_files.h"

namespace talvo {

// A known identity only has its times refreshed and keeps its place. A new one is appended, and
// past kScannedFileMemory the first one noted is forgotten, whenever it was last scanned.
void ScannedFiles::note(const platform::FileTimes& file) {
  const auto [found, added] =
      seen_.insert_or_assign(file.identity, Seen{file.modified, file.changed});
  if (!added) return;
  order_.push_back(file.identity);
  if (order_.size() > kScannedFileMemory) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
}

bool ScannedFiles::unchanged_since_scanned(const platform::FileTimes& file) const {
  const auto found = seen_.find(file.identity);
  return found != seen_.end() && found->second.modified == file.modified &&
         found->second.changed == file.changed;
}

}  // namespace talvo
