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

// Cleans everything below an open folder, never the folder itself, and adds
// what it did to the report's counts: files and links are deleted (a link as
// a link; nothing it leads to is touched), folders are removed when they are
// empty once their content was handled, what `limits` keeps is left alone
// with all it holds, and sockets, FIFOs and devices stay where they are. A
// file that stays counts as locked: this host has no deletion at restart.
void clean_folder_walk(const CleanedFolder& folder, const CleaningLimits& limits,
                       CleanReport& report) {
  platform::TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) { return !is_left_alone(entry, folder, limits); };
  visitor.entry = [&report](const TreeEntry& entry) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::link) return;
    if (platform::remove_tree_entry(entry)) {
      ++report.files_deleted;
      report.bytes_freed += entry.size;
    } else {
      ++report.locked;
    }
  };
  visitor.folder_done = [&report](const TreeEntry& entry) {
    if (platform::remove_empty_folder(entry)) ++report.dirs_deleted;
  };
  platform::walk_tree(folder.handle, folder.path, visitor);
}

}  // namespace

CleanReport clean_folders(bool system) {
  CleanReport report;
  report.elevated = platform::is_admin();
  const CleaningLimits limits = cleaning_limits();
  for (const std::string& candidate : candidate_folders(system && report.elevated)) {
    const std::optional<CleanedFolder> folder = open_folder_to_clean(candidate, limits);
    if (!folder) continue;
    std::string text = platform::replace_invalid_utf8(candidate);
    if (is_listed(report, text)) continue;
    report.folders.push_back(std::move(text));
    // Everything in an excluded folder lies under its path.
    if (limits.exclusions.excludes(candidate)) continue;
    clean_folder_walk(*folder, limits, report);
  }
  return report;
}

}  // namespace talvo
