#include "quarantine/quarantine_store.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_listing.h"
#include "quarantine/blob_cipher.h"
#include "quarantine/change_lock.h"
#include "quarantine/entry_paths.h"
#include "quarantine/quarantine_failure.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_key.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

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

// Where a delete puts the blob while the index is saved without its entry.
std::filesystem::path set_aside_path(const QuarantineEntry& entry) {
  return quarantine_dir() / ("." + entry.stored + ".deleted");
}

bool is_set_aside_name(std::string_view name) {
  return name.starts_with('.') && name.ends_with(".deleted") &&
         is_blob_name(name.substr(1, name.size() - 1 - std::string_view(".deleted").size()));
}

// Blobs that no entry names (a crash between blob and index, an index lost),
// and blobs a delete stopped half-way set aside, are dropped with the rest.
void discard_unnamed_blobs() {
  const std::filesystem::path folder = quarantine_dir();
  const std::expected<std::vector<platform::FolderEntry>, int> items =
      platform::list_folder(folder);
  if (!items) return;
  for (const platform::FolderEntry& item : *items) {
    if ((is_blob_name(item.name) || is_set_aside_name(item.name)) &&
        item.kind == platform::EntryKind::file) {
      std::error_code ignored;
      std::filesystem::remove(folder / item.name, ignored);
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

  discard_blob(entry);
  index.entries.erase(found);
  (void)save_changed_index(index);
  return entry.original_path;
}

std::expected<void, std::string> quarantine_delete_entry(std::string_view id) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return quarantine_failure("Suppression impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const auto found = find_entry(index.entries, id);
  if (found == index.entries.end()) return std::unexpected(std::string(kNoSuchEntry));
  const QuarantineEntry entry = *found;
  // The blob steps aside first and goes only once the index no longer names
  // it: a delete stopped half-way leaves the entry with its blob, never an
  // entry without one or a blob nobody names.
  const std::filesystem::path aside = set_aside_path(entry);
  std::error_code error;
  std::filesystem::rename(blob_path(entry), aside, error);
  const bool had_blob = !error;
  if (error && error != std::errc::no_such_file_or_directory) {
    return quarantine_failure("Suppression impossible : ", platform::os_error_text(error.value()));
  }
  index.entries.erase(found);
  if (auto saved = save_changed_index(index); !saved) {
    if (had_blob) std::filesystem::rename(aside, blob_path(entry), error);
    return quarantine_failure("Suppression impossible : ", saved.error());
  }
  std::filesystem::remove(aside, error);
  return {};
}

void quarantine_clear_all() {
  (void)quarantine_clear_counted();
}

std::expected<std::uint64_t, std::string> quarantine_clear_counted() {
  const auto lock = lock_quarantine_changes();
  // Without the lock an add of another process could lose its blob.
  if (!lock) return quarantine_failure("Vidage impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const std::uint64_t cleared = index.entries.size();
  for (const QuarantineEntry& entry : index.entries) {
    if (entry_steers_files(entry)) discard_blob(entry);
  }
  // An index that could not be read is kept aside with the blobs it names.
  if (!index.keep_file_aside) discard_unnamed_blobs();
  index.entries.clear();
  (void)save_changed_index(index);
  return cleared;
}

}  // namespace talvo
