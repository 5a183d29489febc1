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

void count_left(CleanReport& report, LeftReason reason) {
  if (reason == LeftReason::gone) return;
  ++report.locked;
  switch (reason) {
    case LeftReason::open:
      ++report.locked_open;
      break;
    case LeftReason::recent:
      ++report.locked_recent;
      break;
    case LeftReason::other_user:
      ++report.locked_other_user;
      break;
    case LeftReason::unknown:
      ++report.locked_unknown;
      break;
    case LeftReason::refused:
    case LeftReason::gone:
      ++report.locked_refused;
      break;
  }
}

// Cleans below an open folder, never the folder itself, and adds what it
// did to the report's counts: a file or link that may go is deleted (a link
// as a link; nothing it leads to is touched), a folder is removed when it
// may go and is empty once its content was handled (an empty one that may
// not go counts as locked), what `limits` keeps is
// left alone with all it holds, and sockets, FIFOs and devices stay where
// they are. A file that stays counts as locked, by its reason: this host has
// no deletion at restart. A folder the walk could not read counts once,
// whatever it holds.
void clean_folder_walk(const CleanedFolder& folder, const CleaningLimits& limits, HeldSet& held,
                       CleanReport& report) {
  platform::TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) { return !is_left_alone(entry, folder, limits); };
  visitor.entry = [&](const TreeEntry& entry) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::link) return;
    if (const std::optional<LeftReason> reason = delete_junk_entry(entry, folder, limits, held)) {
      count_left(report, *reason);
      return;
    }
    ++report.files_deleted;
    report.bytes_freed += entry.size;
  };
  visitor.folder_done = [&](const TreeEntry& entry) {
    // Its times are those listed: emptying it made them new.
    const bool may_go =
        !reason_to_keep(entry, folder, limits, held) && !held.holds_now(entry.identity);
    if (!may_go) {
      // An empty folder that stays is left in place like a file.
      if (platform::folder_entry_is_empty(entry)) {
        ++report.locked;
        ++report.locked_folders;
      }
    } else if (platform::remove_empty_folder(entry)) {
      ++report.dirs_deleted;
    }
  };
  const platform::TreeWalkMisses missed = platform::walk_tree(folder.handle, folder.path, visitor);
  report.locked += missed.folders;
  report.locked_unreadable_folders += missed.folders;
}

}  // namespace

std::expected<CleanReport, std::string> clean_folders(bool system, const CleanScope& scope) {
  CleanReport report;
  report.elevated = platform::is_admin();
  const CleaningLimits limits = cleaning_limits(scope);
  HeldSet held = held_set_for(scope);
  if (!held.known()) return std::unexpected(unread_held_set_text(held));
  // Without the user's exclusions none of the user's own folders may be touched.
  if (scope.given) report.user_folders_refusal = scope.given->exclusions_unknown;
  for (const CandidateFolder& candidate : candidate_folders(system && report.elevated)) {
    if (!candidate.system && !report.user_folders_refusal.empty()) continue;
    const std::optional<CleanedFolder> folder =
        open_folder_to_clean(candidate.path, candidate.system, scope, limits);
    if (!folder) continue;
    std::string text = platform::replace_invalid_utf8(candidate.path);
    if (is_listed(report, text)) continue;
    report.folders.push_back(std::move(text));
    // Everything in an excluded folder lies under its path.
    if (limits.exclusions.excludes(candidate.path)) continue;
    clean_folder_walk(*folder, limits, held, report);
  }
  report.unreadable_programs = held.unreadable_programs();
  return report;
}

}  // namespace talvo
