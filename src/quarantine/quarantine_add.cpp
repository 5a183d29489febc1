#include <algorithm>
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

std::string changed_text(std::string_view shown_path) {
  return fmt::format("{} a changé depuis l’analyse : laissé en place.", shown_path);
}

// What the user is told when the file is not (or no longer) the one found.
std::unexpected<std::string> reach_failure(const platform::ReachFailure& failed,
                                           std::string_view shown_path) {
  switch (failed.problem) {
    case platform::ReachProblem::missing:
      return quarantine_failure("Fichier introuvable : ", shown_path);
    case platform::ReachProblem::changed:
      return std::unexpected(changed_text(shown_path));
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

using Added = std::expected<QuarantineEntry, std::string>;

// A found file reached again and held, waiting for its blob.
struct HeldThreat {
  platform::HeldFile file;
  std::string shown_path;
  std::string_view threat;
  std::string_view level;
};

// Reads the held file, seals it and writes its blob, flushed; under the
// change lock.
Added write_blob(const HeldThreat& held) {
  std::expected<std::string, std::string> content = platform::read_held_file(held.file);
  if (!content) return quarantine_failure("Lecture impossible : ", content.error());
  std::expected<SealedFile, std::string> sealed = seal_content(*content);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  QuarantineEntry entry =
      new_entry(held.file, std::move(sealed->id), held.threat, held.level, content->size());
  if (auto written = platform::write_file(blob_path(entry), sealed->blob,
                                          {.existing = platform::ExistingName::keep, .mode = 0600});
      !written) {
    return quarantine_failure("Écriture coffre : ", written.error().text);
  }
  return entry;
}

std::unexpected<std::string> removal_failure(const platform::ReachFailure& failed,
                                             std::string_view shown_path) {
  if (failed.problem != platform::ReachProblem::failed) return reach_failure(failed, shown_path);
  return quarantine_failure("Suppression de l'original impossible : ", failed.text);
}

// The index save of a batch failed: every original stays. An index saved
// without its folder flushed names the batch now but may lose it in a crash,
// so the batch is taken out of it again; the blobs go only with an index that
// is known not to name them, and otherwise stay, as after a crash between
// blob and index (the next clear drops them).
void keep_batch_out(LoadedIndex& index, std::size_t batch_size, const StoreSaveFailure& failure,
                    const std::vector<std::size_t>& written, std::vector<Added>& answers) {
  bool blobs_may_be_named = failure.replaced;
  if (blobs_may_be_named) {
    index.entries.erase(index.entries.begin(),
                        index.entries.begin() + static_cast<std::ptrdiff_t>(batch_size));
    blobs_may_be_named = !save_changed_index(index);
  }
  for (const std::size_t slot : written) {
    if (!blobs_may_be_named) discard_blob(*answers[slot]);
    answers[slot] = quarantine_failure("Écriture coffre : ", failure.text);
  }
}

// Index first, originals last: until an original is gone, every step can be
// taken back. One index save serves every blob written: the entries go first
// in one change, the last file first as if each had been added alone. The
// index's rename and the flush of its folder also make the blobs' names
// durable, as they all live in one folder: an original goes only once that
// flush is done. `written` lists the answers that hold an entry with its blob.
void commit_entries(const std::vector<HeldThreat>& held, const std::vector<std::size_t>& written,
                    std::vector<Added>& answers) {
  if (written.empty()) return;
  LoadedIndex index = load_index_for_change();
  std::vector<QuarantineEntry> batch;
  for (auto slot = written.rbegin(); slot != written.rend(); ++slot) {
    batch.push_back(*answers[*slot]);
  }
  index.entries.insert(index.entries.begin(), batch.begin(), batch.end());
  if (auto saved = save_changed_index(index); !saved) {
    keep_batch_out(index, batch.size(), saved.error(), written, answers);
    return;
  }
  std::vector<QuarantineEntry> stayed;  // originals that could not go
  for (const std::size_t slot : written) {
    if (auto removed = platform::remove_held_file(held[slot].file); !removed) {
      stayed.push_back(*answers[slot]);
      answers[slot] = removal_failure(removed.error(), held[slot].shown_path);
    }
  }
  if (stayed.empty()) return;
  const auto batch_end = index.entries.begin() + static_cast<std::ptrdiff_t>(batch.size());
  index.entries.erase(std::remove_if(index.entries.begin(), batch_end,
                                     [&](const QuarantineEntry& entry) {
                                       return std::ranges::find(stayed, entry.id,
                                                                &QuarantineEntry::id) !=
                                              stayed.end();
                                     }),
                      batch_end);
  // Should the index keep the entries after all, their blobs stay with them.
  if (save_changed_index(index)) {
    for (const QuarantineEntry& entry : stayed) discard_blob(entry);
  }
}

// Writes every blob, then the index once, then removes the originals.
std::vector<Added> take_held_files(const std::vector<HeldThreat>& held) {
  std::vector<Added> answers;
  if (held.empty()) return answers;
  const auto lock = lock_quarantine_changes();
  if (!lock) {
    answers.assign(held.size(), quarantine_failure("Écriture coffre : ", lock.error()));
    return answers;
  }
  std::vector<std::size_t> written;
  for (const HeldThreat& threat : held) {
    answers.push_back(write_blob(threat));
    if (answers.back()) written.push_back(answers.size() - 1);
  }
  commit_entries(held, written, answers);
  return answers;
}

Added take_held_file(platform::HeldFile file, std::string shown_path, std::string_view threat,
                     std::string_view level) {
  std::vector<HeldThreat> held;
  held.push_back({std::move(file), std::move(shown_path), threat, level});
  return std::move(take_held_files(held).front());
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
  auto held = platform::reach_found_file(*found);
  if (!held) return reach_failure(held.error(), shown_path);
  return take_held_file(std::move(*held), shown_path, threat, level);
}

std::expected<QuarantineEntry, std::string> quarantine_add_found(const platform::FoundFile& file,
                                                                 std::string_view threat,
                                                                 std::string_view level) {
  const FoundThreat found{file, std::string(threat), std::string(level)};
  return std::move(quarantine_add_all_found(std::span(&found, 1)).front());
}

bool changed_since_scan(std::string_view failure, const platform::FoundFile& file) {
  return failure == changed_text(shown(file.path()));
}

std::vector<std::expected<QuarantineEntry, std::string>> quarantine_add_all_found(
    std::span<const FoundThreat> threats) {
  std::vector<Added> answers;
  std::vector<HeldThreat> held;
  std::vector<std::size_t> slots;  // the answer of each held file
  for (const FoundThreat& found : threats) {
    std::string shown_path = shown(found.file.path());
    platform::FoundFile absolute = found.file;
    absolute.root = absolute_form(found.file.root);
    answers.emplace_back(std::unexpected(std::string()));
    if (is_excluded(absolute.path())) {
      answers.back() = excluded(shown_path);
      continue;
    }
    auto reached = platform::reach_found_file(absolute);
    if (!reached) {
      answers.back() = reach_failure(reached.error(), shown_path);
      continue;
    }
    held.push_back({std::move(*reached), std::move(shown_path), found.threat, found.level});
    slots.push_back(answers.size() - 1);
  }
  std::vector<Added> taken = take_held_files(held);
  for (std::size_t i = 0; i < slots.size(); ++i) answers[slots[i]] = std::move(taken[i]);
  return answers;
}

}  // namespace talvo
