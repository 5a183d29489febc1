/*
 * Picks the temporary folder from the environment and deletes, below it, the regular files that
 * may go. It uses the same limits, held set and per-entry checks as the folder cleaner, but
 * reports only deleted files, skipped entries and whole MiB freed.
 */
#include "cleaner/temp_files.h"

#include "cleaner/cleanable_folder.h"
#include "platform/walk/tree_walk.h"
#include "platform/xdg/folders.h"

namespace talvo {
namespace {

using platform::TreeEntry;

constexpr std::uint64_t kMebibyte = 1024 * 1024;

std::optional<std::string> chosen(std::string value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> temp_files_folder() {
  // A TEMP that is present but empty gives no folder at all, without falling back to TMP.
  if (auto temp = platform::environment_value("TEMP")) return chosen(std::move(*temp));
  if (auto tmp = platform::environment_value("TMP")) return chosen(std::move(*tmp));
  return platform::environment_text("TMPDIR").value_or("/tmp");
}

std::expected<TempCleanReport, std::string> clean_temp_files() {
  TempCleanReport report;
  const std::optional<std::string> path = temp_files_folder();
  // Having no folder to treat is an empty report, not a failure.
  if (!path) return report;
  const CleanScope scope = own_clean_scope();
  const CleaningLimits limits = cleaning_limits(scope);
  HeldSet held = held_set_for(scope);
  if (!held.known()) return std::unexpected(unread_held_set_text(held));
  // An excluded temporary folder is not walked at all.
  if (limits.exclusions.excludes(*path)) return report;
  const std::optional<CleanedFolder> folder = open_folder_to_clean(*path, false, scope, limits);
  if (!folder) return report;

  std::uint64_t bytes = 0;
  platform::TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) { return !is_left_alone(entry, *folder, limits); };
  visitor.entry = [&](const TreeEntry& entry) {
    if (entry.kind != platform::EntryKind::file) return;
    const std::optional<LeftReason> reason = delete_junk_entry(entry, *folder, limits, held);
    if (!reason) {
      ++report.files_deleted;
      bytes += entry.size;
    } else if (reason != LeftReason::gone) {
      ++report.skipped;
    }
  };
  // A folder that could not be read is skipped with whatever it holds.
  report.skipped += platform::walk_tree(folder->handle, folder->path, visitor).folders;
  // Integer division truncates: 1.5 MiB freed reports 1, and anything under 1 MiB reports 0.
  report.mb_freed = bytes / kMebibyte;
  return report;
}

}  // namespace talvo
