#include "quarantine/quarantine_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/private_file.h"
#include "platform/unicode.h"
#include "quarantine/blob_cipher.h"
#include "quarantine/change_lock.h"
#include "quarantine/entry_paths.h"
#include "quarantine/epoch_time.h"
#include "quarantine/hex_text.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_key.h"
#include "quarantine/random_bytes.h"
#include "store/settings.h"

namespace talvo {
namespace {

constexpr std::string_view kNoSuchEntry = "Entrée introuvable";
constexpr std::string_view kSealFailed = "Échec du chiffrement";

std::unexpected<std::string> failure(std::string_view prefix, std::string_view detail) {
  return std::unexpected(fmt::format("{}{}", prefix, detail));
}

std::string shown(const std::filesystem::path& path) {
  return platform::replace_invalid_utf8(path.native());
}

std::filesystem::path absolute_form(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A file too large to be held fails like any other read.
std::expected<std::string, std::string> read_content(const std::filesystem::path& path) {
  try {
    return platform::read_whole_file(path);
  } catch (const std::bad_alloc&) {
    return std::unexpected(platform::os_error_text(ENOMEM));
  }
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return std::unexpected(platform::os_error_text(error.value()));
  return {};
}

void discard_blob(const QuarantineEntry& entry) {
  (void)remove_file(blob_path(entry));
}

struct SealedFile {
  std::string blob;
  std::string id;
};

// The nonce is drawn before the id.
std::expected<SealedFile, std::string> seal_content(std::string_view content) {
  const std::optional<QuarantineKey> key = quarantine_key_for_writing();
  BlobNonce nonce{};
  if (!key || !fill_random(nonce)) return std::unexpected(std::string(kSealFailed));
  std::expected<std::string, std::string> blob = seal_blob(*key, nonce, content);
  if (!blob) return std::unexpected(std::move(blob.error()));
  std::array<std::uint8_t, 8> id{};
  if (!fill_random(id)) return std::unexpected(std::string(kSealFailed));
  return SealedFile{std::move(*blob), to_hex_lower(id)};
}

QuarantineEntry new_entry(const std::filesystem::path& original, std::string id,
                          std::string_view threat, std::string_view level, std::uint64_t size) {
  QuarantineEntry entry;
  entry.stored = id + ".qbin";
  entry.id = std::move(id);
  describe_original(original, entry);
  entry.threat = threat;
  entry.level = level;
  entry.size_bytes = size;
  entry.date_epoch = now_epoch_secs();
  return entry;
}

// Index first, original last: until the original is gone, every step can be
// taken back. The index's rename also makes the blob's name durable, as both
// live in one folder.
std::expected<QuarantineEntry, std::string> commit_entry(const QuarantineEntry& entry,
                                                         const std::filesystem::path& original) {
  LoadedIndex index = load_index_for_change();
  index.entries.insert(index.entries.begin(), entry);
  if (auto saved = save_changed_index(index); !saved) {
    discard_blob(entry);
    return failure("Écriture coffre : ", saved.error());
  }
  if (auto removed = remove_file(original); !removed) {
    index.entries.erase(index.entries.begin());
    // Should the index keep the entry after all, its blob stays with it.
    if (save_changed_index(index)) discard_blob(entry);
    return failure("Suppression de l'original impossible : ", removed.error());
  }
  return entry;
}

// The first entry with the id, when that entry may steer file operations.
std::vector<QuarantineEntry>::iterator find_entry(std::vector<QuarantineEntry>& entries,
                                                  std::string_view id) {
  const auto found = std::ranges::find(entries, id, &QuarantineEntry::id);
  return found != entries.end() && entry_steers_files(*found) ? found : entries.end();
}

}  // namespace

std::expected<QuarantineEntry, std::string> quarantine_add(const std::filesystem::path& path,
                                                           std::string_view threat,
                                                           std::string_view level) {
  const std::filesystem::path original = absolute_form(path);
  if (is_excluded(original)) {
    return failure(shown(path), " fait partie de vos exclusions : laissé en place.");
  }
  if (!names_regular_file(original)) return failure("Fichier introuvable : ", shown(path));
  std::expected<std::string, std::string> content = read_content(original);
  if (!content) return failure("Lecture impossible : ", content.error());

  const auto lock = lock_quarantine_changes();
  if (!lock) return failure("Écriture coffre : ", lock.error());
  std::expected<SealedFile, std::string> sealed = seal_content(*content);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  const QuarantineEntry entry =
      new_entry(original, std::move(sealed->id), threat, level, content->size());
  if (auto written = platform::write_new_private_file(blob_path(entry), sealed->blob); !written) {
    return failure("Écriture coffre : ", written.error());
  }
  return commit_entry(entry, original);
}

// Stand-in until the found file is reached through folder handles.
std::expected<QuarantineEntry, std::string> quarantine_add_found(const platform::FoundFile& file,
                                                                 std::string_view threat,
                                                                 std::string_view level) {
  return quarantine_add(file.path(), threat, level);
}

std::expected<std::string, std::string> quarantine_restore_entry(std::string_view id) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return failure("Restauration impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const auto found = find_entry(index.entries, id);
  if (found == index.entries.end()) return std::unexpected(std::string(kNoSuchEntry));
  const QuarantineEntry entry = *found;

  std::expected<std::string, std::string> blob = read_content(blob_path(entry));
  if (!blob) return failure("Lecture coffre : ", blob.error());
  std::expected<std::string, std::string> content = open_blob(read_quarantine_key(), *blob);
  if (!content) return std::unexpected(std::move(content.error()));
  std::expected<std::filesystem::path, std::string> target = restore_target(entry);
  if (!target) return failure("Restauration impossible : ", target.error());
  // Through a temporary file beside the target: a failed write leaves no half file.
  if (auto written = platform::write_file_atomic(*target, *content); !written) {
    return failure("Restauration impossible : ", written.error());
  }

  discard_blob(entry);
  index.entries.erase(found);
  (void)save_changed_index(index);
  return entry.original_path;
}

std::expected<void, std::string> quarantine_delete_entry(std::string_view id) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return failure("Suppression impossible : ", lock.error());
  LoadedIndex index = load_index_for_change();
  const auto found = find_entry(index.entries, id);
  if (found == index.entries.end()) return std::unexpected(std::string(kNoSuchEntry));
  discard_blob(*found);
  index.entries.erase(found);
  (void)save_changed_index(index);
  return {};
}

void quarantine_clear_all() {
  const auto lock = lock_quarantine_changes();
  // Without the lock an add of another process could lose its blob.
  if (!lock) return;
  LoadedIndex index = load_index_for_change();
  for (const QuarantineEntry& entry : index.entries) {
    if (entry_steers_files(entry)) discard_blob(entry);
  }
  index.entries.clear();
  (void)save_changed_index(index);
}

}  // namespace talvo
