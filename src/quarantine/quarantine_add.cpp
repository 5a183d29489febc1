#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/hex_text.h"
#include "platform/base/unicode.h"
#include "platform/files/file_write.h"
#include "platform/walk/found_file_access.h"
#include "quarantine/blob_cipher.h"
#include "quarantine/change_lock.h"
#include "quarantine/entry_paths.h"
#include "quarantine/epoch_time.h"
#include "quarantine/quarantine_failure.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_key.h"
#include "quarantine/quarantine_store.h"
#include "quarantine/random_bytes.h"
#include "store/settings.h"

namespace talvo {
namespace {

std::string shown(std::string_view bytes) {
  return platform::replace_invalid_utf8(bytes);
}

std::string absolute_form(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.native();
}

// What the user is told when the file is not (or no longer) the one found.
std::unexpected<std::string> reach_failure(const platform::ReachFailure& failed,
                                           std::string_view shown_path) {
  switch (failed.problem) {
    case platform::ReachProblem::missing:
      return quarantine_failure("Fichier introuvable : ", shown_path);
    case platform::ReachProblem::changed:
      return std::unexpected(
          fmt::format("{} a changé depuis l’analyse : laissé en place.", shown_path));
    case platform::ReachProblem::failed:
      break;
  }
  return quarantine_failure("Lecture impossible : ", failed.text);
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
  return SealedFile{std::move(*blob), platform::to_hex_lower(id)};
}

QuarantineEntry new_entry(const platform::HeldFile& file, std::string id, std::string_view threat,
                          std::string_view level, std::uint64_t size) {
  QuarantineEntry entry;
  entry.stored = id + ".qbin";
  entry.id = std::move(id);
  describe_original(std::filesystem::path(file.path), entry);
  entry.threat = threat;
  entry.level = level;
  entry.size_bytes = size;
  entry.date_epoch = now_epoch_secs();
  entry.original_mode = file.mode;
  return entry;
}

// Index first, original last: until the original is gone, every step can be
// taken back. The index's rename also makes the blob's name durable, as both
// live in one folder.
std::expected<QuarantineEntry, std::string> commit_entry(const QuarantineEntry& entry,
                                                         const platform::HeldFile& file,
                                                         std::string_view shown_path) {
  LoadedIndex index = load_index_for_change();
  index.entries.insert(index.entries.begin(), entry);
  if (auto saved = save_changed_index(index); !saved) {
    discard_blob(entry);
    return quarantine_failure("Écriture coffre : ", saved.error());
  }
  if (auto removed = platform::remove_held_file(file); !removed) {
    index.entries.erase(index.entries.begin());
    // Should the index keep the entry after all, its blob stays with it.
    if (save_changed_index(index)) discard_blob(entry);
    if (removed.error().problem != platform::ReachProblem::failed) {
      return reach_failure(removed.error(), shown_path);
    }
    return quarantine_failure("Suppression de l'original impossible : ", removed.error().text);
  }
  return entry;
}

// Reads the held file, seals it, writes blob and index, then removes it.
std::expected<QuarantineEntry, std::string> take_held_file(const platform::HeldFile& file,
                                                           std::string_view shown_path,
                                                           std::string_view threat,
                                                           std::string_view level) {
  std::expected<std::string, std::string> content = platform::read_held_file(file);
  if (!content) return quarantine_failure("Lecture impossible : ", content.error());

  const auto lock = lock_quarantine_changes();
  if (!lock) return quarantine_failure("Écriture coffre : ", lock.error());
  std::expected<SealedFile, std::string> sealed = seal_content(*content);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  const QuarantineEntry entry =
      new_entry(file, std::move(sealed->id), threat, level, content->size());
  if (auto written = platform::write_file(blob_path(entry), sealed->blob,
                                          {.existing = platform::ExistingName::keep, .mode = 0600});
      !written) {
    return quarantine_failure("Écriture coffre : ", written.error().text);
  }
  return commit_entry(entry, file, shown_path);
}

std::unexpected<std::string> excluded(std::string_view shown_path) {
  return std::unexpected(
      fmt::format("{} fait partie de vos exclusions : laissé en place.", shown_path));
}

}  // namespace

std::expected<QuarantineEntry, std::string> quarantine_add(const std::filesystem::path& path,
                                                           std::string_view threat,
                                                           std::string_view level) {
  const std::string shown_path = shown(path.native());
  const std::string original = absolute_form(path.native());
  if (is_excluded(original)) return excluded(shown_path);
  const auto found = platform::found_file_now(original);
  if (!found) return reach_failure(found.error(), shown_path);
  const auto held = platform::reach_found_file(*found);
  if (!held) return reach_failure(held.error(), shown_path);
  return take_held_file(*held, shown_path, threat, level);
}

std::expected<QuarantineEntry, std::string> quarantine_add_found(const platform::FoundFile& file,
                                                                 std::string_view threat,
                                                                 std::string_view level) {
  const std::string shown_path = shown(file.path());
  platform::FoundFile absolute = file;
  absolute.root = absolute_form(file.root);
  if (is_excluded(absolute.path())) return excluded(shown_path);
  const auto held = platform::reach_found_file(absolute);
  if (!held) return reach_failure(held.error(), shown_path);
  return take_held_file(*held, shown_path, threat, level);
}

}  // namespace talvo
