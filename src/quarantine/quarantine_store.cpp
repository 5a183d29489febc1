#include "quarantine/quarantine_store.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "platform/base/os_error.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "quarantine/blob_cipher.h"
#include "quarantine/change_lock.h"
#include "quarantine/entry_paths.h"
#include "quarantine/quarantine_failure.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_key.h"
#include "quarantine/set_aside_blobs.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// A set-aside blob that could not go back to its name: the entry still names
// it, so the next change or restore puts it back; the log keeps why.
void log_unreturned_blob(const QuarantineEntry& entry,
                         const std::expected<void, std::string>& put) {
  if (put) return;
  log_startup(fmt::format("quarantaine : le fichier de {} n’a pas pu reprendre sa place ({})",
                          entry.id, put.error()));
}

constexpr std::string_view kNoSuchEntry = "Entrée introuvable";

// Never through a link and never blocking; a missing blob reads as the
// system's "introuvable" text.
std::expected<std::string, std::string> read_blob(const QuarantineEntry& entry) {
  try {
    // No seal makes a larger blob.
    auto blob = platform::read_file(
        blob_path(entry), {.cap = kMaxBlobContent + kBlobOverhead, .follow_links = false});
    if (!blob) return std::unexpected(std::move(blob.error().text));
    return std::move(*blob);
  } catch (const std::bad_alloc&) {
    return std::unexpected(platform::os_error_text(ENOMEM));
  }
}

// Blobs that no entry names (a crash between blob and index, an index lost),
// and every set-aside blob, the clear's own included, are dropped with the rest.
void discard_unnamed_blobs() {
  const std::filesystem::path folder = quarantine_dir();
  const std::expected<std::vector<platform::FolderEntry>, int> items =
      platform::list_folder(folder);
  // The index is saved empty already: what stays is named by no entry, and
  // the next change's recovery removes the set-aside ones.
  if (!items) return;
  for (const platform::FolderEntry& item : *items) {
    if ((is_blob_name(item.name) || is_set_aside_name(item.name)) &&
        item.kind == platform::EntryKind::file) {
      // Named by no entry, and tried again by the next change's recovery.
      (void)platform::remove_file(folder / item.name);
    }
  }
}

// The first entry with the id, when that entry may steer file operations.
std::vector<QuarantineEntry>::iterator find_entry(std::vector<QuarantineEntry>& entries,
                                                  std::string_view id) {
  const auto found = std::ranges::find(entries, id, &QuarantineEntry::id);
  return found != entries.end() && entry_steers_files(*found) ? found : entries.end();
}

// Never over an existing file: the user may have put a newer one there. Never
// through a link either: a folder of the path swapped for one would send the
// file wherever it leads.
std::expected<void, std::string> put_back(const QuarantineEntry& entry, std::string_view content) {
  std::expected<std::filesystem::path, std::string> target = restore_target(entry);
  if (!target) return quarantine_failure("Restauration impossible : ", target.error());
  const auto written = platform::write_file(*target, content,
                                            {.existing = platform::ExistingName::keep,
                                             .mode = entry.original_mode,
                                             .links_on_the_way = false});
  if (written) return {};
  if (written.error().kind == platform::WriteFailure::Kind::name_taken) {
    return std::unexpected(
        fmt::format("Restauration impossible : {} existe déjà (le fichier présent est conservé).",
                    entry.original_path));
  }
  if (written.error().link_on_the_way()) {
    return std::unexpected(fmt::format(
        "Restauration impossible : le chemin de {} passe par un lien symbolique (le fichier reste "
        "en quarantaine).",
        entry.original_path));
  }
  return quarantine_failure("Restauration impossible : ", written.error().text);
}

// Puts back what a clear set aside; one that will not go back is logged, and
// the next change (or restore) puts it back, as its entry is still named.
void put_all_blobs_back(const std::vector<QuarantineEntry>& entries) {
  for (const QuarantineEntry& entry : entries) log_unreturned_blob(entry, put_blob_back(entry));
}

// Drops the entry from the index, its blob set aside until the index is
// saved without it. A failed step keeps both and answers `prefix` with why.
std::expected<void, std::string> drop_entry(LoadedIndex& index,
                                            std::vector<QuarantineEntry>::iterator found,
                                            std::string_view prefix) {
  const QuarantineEntry entry = *found;
  const std::expected<bool, std::string> had_blob = set_blob_aside(entry);
  if (!had_blob) return quarantine_failure(prefix, had_blob.error());
  index.entries.erase(found);
  if (auto saved = save_changed_index(index); !saved) {
    // Should it fail too, it is logged and the next change puts the blob back.
    if (*had_blob) log_unreturned_blob(entry, put_blob_back(entry));
    return quarantine_failure(prefix, saved.error().text);
  }
  if (*had_blob) remove_set_aside_blob(entry);
  return {};
}

// Every blob set aside, or none: a blob that will not move puts the others back.
std::expected<void, std::string> set_all_blobs_aside(const std::vector<QuarantineEntry>& entries,
                                                     std::vector<QuarantineEntry>& set_aside) {
  for (const QuarantineEntry& entry : entries) {
    if (!entry_steers_files(entry)) continue;
    const std::expected<bool, std::string> moved = set_blob_aside(entry);
    if (!moved) {
      put_all_blobs_back(set_aside);
      return std::unexpected(moved.error());
    }
    if (*moved) set_aside.push_back(entry);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> quarantine_restore_entry(std::string_view id) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return quarantine_failure("Restauration impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const auto found = find_entry(index.entries, id);
  if (found == index.entries.end()) return std::unexpected(std::string(kNoSuchEntry));
  const QuarantineEntry entry = *found;

  std::expected<std::string, std::string> blob = read_blob(entry);
  if (!blob) return quarantine_failure("Lecture coffre : ", blob.error());
  std::expected<std::string, std::string> content = open_blob(read_quarantine_key(), *blob);
  if (!content) return std::unexpected(std::move(content.error()));
  if (auto restored = put_back(entry, *content); !restored) {
    return std::unexpected(std::move(restored.error()));
  }
  // The file stays restored; its entry goes only with a saved index.
  if (auto dropped = drop_entry(index, found, "Restauration impossible : "); !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }
  return entry.original_path;
}

std::expected<void, std::string> quarantine_delete_entry(std::string_view id) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return quarantine_failure("Suppression impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const auto found = find_entry(index.entries, id);
  if (found == index.entries.end()) return std::unexpected(std::string(kNoSuchEntry));
  return drop_entry(index, found, "Suppression impossible : ");
}

std::expected<DeletedEntries, std::string> quarantine_delete_matching(
    const std::function<bool(const QuarantineEntry&)>& chosen) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return quarantine_failure("Suppression impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  DeletedEntries outcome;
  std::vector<QuarantineEntry> set_aside;
  std::vector<QuarantineEntry> remaining;
  for (QuarantineEntry& entry : index.entries) {
    if (!entry_steers_files(entry) || !chosen(entry)) {
      remaining.push_back(std::move(entry));
      continue;
    }
    const std::expected<bool, std::string> moved = set_blob_aside(entry);
    if (!moved) {
      outcome.kept.emplace_back(entry, "Suppression impossible : " + moved.error());
      remaining.push_back(std::move(entry));
      continue;
    }
    if (*moved) set_aside.push_back(entry);
    outcome.deleted.push_back(std::move(entry));
  }
  if (outcome.deleted.empty()) return outcome;
  index.entries = std::move(remaining);
  if (auto saved = save_changed_index(index); !saved) {
    put_all_blobs_back(set_aside);
    return quarantine_failure("Suppression impossible : ", saved.error().text);
  }
  for (const QuarantineEntry& entry : set_aside) remove_set_aside_blob(entry);
  return outcome;
}

std::expected<std::uint64_t, std::string> quarantine_clear_all() {
  const auto lock = lock_quarantine_changes();
  // Without the lock an add of another process could lose its blob.
  if (!lock) return quarantine_failure("Vidage impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const std::uint64_t cleared = index.entries.size();
  std::vector<QuarantineEntry> set_aside;
  if (auto moved = set_all_blobs_aside(index.entries, set_aside); !moved) {
    return quarantine_failure("Vidage impossible : ", moved.error());
  }
  // An index that could not be read is kept aside with the blobs it names.
  const bool index_was_read = !index.keep_file_aside;
  index.entries.clear();
  if (auto saved = save_changed_index(index); !saved) {
    put_all_blobs_back(set_aside);
    return quarantine_failure("Vidage impossible : ", saved.error().text);
  }
  if (index_was_read) discard_unnamed_blobs();
  return cleared;
}

}  // namespace talvo
