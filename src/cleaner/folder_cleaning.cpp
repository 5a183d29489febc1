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

}  // namespace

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
