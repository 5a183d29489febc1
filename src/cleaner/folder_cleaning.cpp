#include "cleaner/folder_cleaning.h"

#include <algorithm>
#include <optional>
#include <string>

#include "cleaner/candidate_folders.h"
#include "cleaner/cleanable_folder.h"
#include "platform/base/unicode.h"
#include "platform/proc/administrator.h"
#include "platform/walk/tree_walk.h"

namespace talvo {
namespace {

using platform::EntryKind;
using platform::TreeEntry;

bool is_listed(const CleanReport& report, const std::string& text) {
  return std::find(report.folders.begin(), report.folders.end(), text) != report.folders.end();
}

// Cleans below an open folder, never the folder itself, and adds what it
// did to the report's counts: a file or link that may go is deleted (a link
// as a link; nothing it leads to is touched), a folder is removed when it
// may go and is empty once its content was handled (an empty one that may
// not go counts as locked), what `limits` keeps is
// left alone with all it holds, and sockets, FIFOs and devices stay where
// they are. A file that stays counts as locked: this host has no deletion at
// restart.
void clean_folder_walk(const CleanedFolder& folder, const CleaningLimits& limits,
                       CleanReport& report) {
  platform::TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) { return !is_left_alone(entry, limits); };
  visitor.entry = [&](const TreeEntry& entry) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::link) return;
    if (may_delete(entry, folder, limits) && platform::remove_tree_entry(entry)) {
      ++report.files_deleted;
      report.bytes_freed += entry.size;
    } else {
      ++report.locked;
    }
  };
  visitor.folder_done = [&](const TreeEntry& entry) {
    if (!may_delete(entry, folder, limits)) {
      // An empty folder that stays is left in place like a file.
      if (platform::folder_entry_is_empty(entry)) ++report.locked;
    } else if (platform::remove_empty_folder(entry)) {
      ++report.dirs_deleted;
    }
  };
  platform::walk_tree(folder.handle, folder.path, visitor);
}

}  // namespace

CleanReport clean_folders(bool system, const CleanScope& scope) {
  CleanReport report;
  report.elevated = platform::is_admin();
  const CleaningLimits limits = cleaning_limits(scope);
  for (const CandidateFolder& candidate : candidate_folders(system && report.elevated)) {
    const std::optional<CleanedFolder> folder =
        open_folder_to_clean(candidate.path, candidate.system, scope, limits);
    if (!folder) continue;
    std::string text = platform::replace_invalid_utf8(candidate.path);
    if (is_listed(report, text)) continue;
    report.folders.push_back(std::move(text));
    // Everything in an excluded folder lies under its path.
    if (limits.exclusions.excludes(candidate.path)) continue;
    clean_folder_walk(*folder, limits, report);
  }
  return report;
}

}  // namespace talvo
