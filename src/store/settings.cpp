#include "store/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "french/figures.h"
#include "platform/base/unicode.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_path.h"
#include "store/data_folder.h"
#include "store/exclusion_matcher.h"
#include "store/record_decoder.h"
#include "store/store_file.h"
#include "store/store_lock.h"

namespace talvo {
namespace {

// The process-wide copy, loaded from settings.json on first use.
struct ProcessSettings {
  explicit ProcessSettings(Settings loaded)
      : value(std::move(loaded)), exclusions(value.exclusions) {}
  std::shared_mutex lock;
  Settings value;
  ExclusionMatcher exclusions;  // made from value.exclusions once per change
};

ProcessSettings& process_settings() {
  static ProcessSettings settings(settings_load());
  return settings;
}

// With settings.lock, one save at a time: the file and the process copy
// change in the same order.
std::mutex save_lock;

constexpr FieldShape kSettingsShape[] = {
    {"minimize_to_tray"},
    {"notifications"},
    {"auto_update"},
    {"anonymous_stats"},
    {"scan_priority"},
    {"update_frequency"},
    {"scan_archives"},
    {"scan_email"},
    {"heuristic"},
    {"quarantine_retention_days"},
    {"exclusions", FieldKind::texts},
};

LoadedStore<Settings> load_settings_file(const std::filesystem::path& path) {
  return load_record_store(path, kSettingsShape, settings_from_value, settings_default());
}

// Bytes that could not be written, or a written file that could not take the
// store's name (or took it without the folder flushed, so that a crash may
// undo it).
std::string save_failure_text(const platform::WriteFailure& failure) {
  const bool naming = failure.kind == platform::WriteFailure::Kind::name ||
                      failure.kind == platform::WriteFailure::Kind::unflushed;
  return fmt::format("{} : {}", naming ? "Enregistrement impossible" : "Écriture impossible",
                     failure.text);
}

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// The part of the entry that is stored; empty when it holds no path.
// Separators are the host's "/" already; only trailing ones go, down to the
// root "/" itself.
std::string_view cleaned_exclusion(std::string_view entry) {
  std::string_view text =
      platform::trim_white_space(strip_quotes(platform::trim_white_space(entry)));
  while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Cuts the entry down to its cleaned part in its own buffer, without a copy.
void clean_in_place(std::string& entry) {
  const std::string_view kept = cleaned_exclusion(entry);
  const auto start = static_cast<std::size_t>(kept.data() - entry.data());
  entry.erase(start + kept.size());
  entry.erase(0, start);
}

// Hash and equality that ignore ASCII letter case, so that entries are
// compared without making a folded copy of each.
struct AsciiFoldHash {
  std::size_t operator()(std::string_view text) const {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
      const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      hash ^= static_cast<unsigned char>(folded);
      hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
  }
};
struct AsciiFoldEqual {
  bool operator()(std::string_view left, std::string_view right) const {
    return platform::equals_ignore_ascii_case(left, right);
  }
};

// The first of the entries that differ only in ASCII letter case is kept. A
// hash set of them keeps a long list linear; the kept entries are moved, not
// copied, and the set only views them.
std::vector<std::string> clean_exclusions(std::vector<std::string> entries) {
  std::vector<std::string> cleaned;
  cleaned.reserve(entries.size());  // no reallocation: the views stay valid
  std::unordered_set<std::string_view, AsciiFoldHash, AsciiFoldEqual> seen;
  seen.reserve(entries.size());
  for (std::string& entry : entries) {
    clean_in_place(entry);
    if (entry.empty() || seen.contains(entry)) continue;
    cleaned.push_back(std::move(entry));
    seen.insert(cleaned.back());
  }
  return cleaned;
}

constexpr std::array<std::string_view, 3> kPriorities = {"low", "normal", "high"};
constexpr std::array<std::string_view, 3> kFrequencies = {"daily", "weekly", "monthly"};

std::unexpected<std::string> refused_choice(std::string_view field, std::string_view what,
                                            std::span<const std::string_view> values) {
  return std::unexpected(
      fmt::format("Réglage refusé : {} ({}) doit valoir « {} », « {} » ou « {} ».", what, field,
                  values[0], values[1], values[2]));
}

// The fields that have a set of values, and the exclusions, each a path the
// system can take: whatever lies outside is refused before anything is saved,
// naming the field. The day count takes any value of its type (0 is kept as
// 1).
std::expected<void, std::string> check_values(const Settings& settings) {
  if (std::ranges::find(kPriorities, settings.scan_priority) == kPriorities.end()) {
    return refused_choice("scan_priority", "la priorité d’analyse", kPriorities);
  }
  if (std::ranges::find(kFrequencies, settings.update_frequency) == kFrequencies.end()) {
    return refused_choice("update_frequency", "la fréquence de vérification des mises à jour",
                          kFrequencies);
  }
  for (const std::string& entry : settings.exclusions) {
    if (entry.size() <= platform::kLongestPath) continue;
    return std::unexpected(
        fmt::format("Réglage refusé : une exclusion (exclusions) dépasse {}, la longueur la plus "
                    "grande d’un chemin.",
                    french::counted(platform::kLongestPath, "octet", "octets")));
  }
  return {};
}

// The file's text. The exclusions are lent to the JSON form and taken back,
// so that a long list is written without a copy of each entry.
std::string settings_bytes(Settings& settings) {
  std::vector<std::string> exclusions = std::move(settings.exclusions);
  settings.exclusions.clear();
  Json value = settings_to_json(settings);
  Json::array_t& list = value["exclusions"].get_ref<Json::array_t&>();
  list.reserve(exclusions.size());
  for (std::string& entry : exclusions) list.emplace_back(std::move(entry));
  std::string bytes = to_pretty_json(value);
  for (std::size_t i = 0; i < list.size(); ++i) {
    exclusions[i] = std::move(list[i].get_ref<std::string&>());
  }
  settings.exclusions = std::move(exclusions);
  return bytes;
}

}  // namespace

Settings settings_default() {
  return Settings{};
}

Json settings_to_json(const Settings& settings) {
  return Json{
      {"minimize_to_tray", settings.minimize_to_tray},
      {"notifications", settings.notifications},
      {"auto_update", settings.auto_update},
      {"anonymous_stats", settings.anonymous_stats},
      {"scan_priority", settings.scan_priority},
      {"update_frequency", settings.update_frequency},
      {"scan_archives", settings.scan_archives},
      {"scan_email", settings.scan_email},
      {"heuristic", settings.heuristic},
      {"quarantine_retention_days", settings.quarantine_retention_days},
      {"exclusions", settings.exclusions},
  };
}

std::expected<Settings, std::string> settings_from_value(const Json& value) {
  Settings settings = settings_default();
  const FieldSpec fields[] = {
      {"minimize_to_tray", into(settings.minimize_to_tray)},
      {"notifications", into(settings.notifications)},
      {"auto_update", into(settings.auto_update)},
      {"anonymous_stats", into(settings.anonymous_stats)},
      {"scan_priority", into(settings.scan_priority)},
      {"update_frequency", into(settings.update_frequency)},
      {"scan_archives", into(settings.scan_archives)},
      {"scan_email", into(settings.scan_email)},
      {"heuristic", into(settings.heuristic)},
      {"quarantine_retention_days", into(settings.quarantine_retention_days)},
      {"exclusions", into(settings.exclusions)},
  };
  if (DecodeResult decoded = decode_record(value, "Settings", fields, MissingFields::keep_defaults);
      !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return settings;
}

// A stored retention of 0 days is applied as 1, as a save stores it: the
// pages show the value in force.
Settings settings_load() {
  Settings settings = load_settings_file(settings_path()).value;
  if (settings.quarantine_retention_days == 0) settings.quarantine_retention_days = 1;
  return settings;
}

std::expected<Settings, std::string> settings_in_folder(int data_folder) {
  const std::expected<std::optional<std::string>, std::string> text =
      read_store_file_at(data_folder, "settings.json");
  LoadedStore<Settings> loaded = decode_store_text(
      text, record_reader<Settings>(kSettingsShape, settings_from_value), settings_default());
  if (loaded.state != StoreFileState::undecodable) return std::move(loaded.value);
  if (!text) {
    return std::unexpected(
        fmt::format("vos réglages (settings.json) ne peuvent pas être lus : {}", text.error()));
  }
  return std::unexpected(std::string("vos réglages (settings.json) sont illisibles"));
}

Settings settings_get() {
  ProcessSettings& current = process_settings();
  std::shared_lock lock(current.lock);
  return current.value;
}

std::expected<Settings, std::string> settings_save(Settings settings) {
  ProcessSettings& current = process_settings();
  settings.exclusions = clean_exclusions(std::move(settings.exclusions));
  if (auto checked = check_values(settings); !checked) return std::unexpected(checked.error());
  if (settings.quarantine_retention_days == 0) settings.quarantine_retention_days = 1;
  const std::string bytes = settings_bytes(settings);

  const std::filesystem::path path = settings_path();
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(std::move(*refused));
  }
  const StoreChangeLock change = lock_store_changes(save_lock, path);
  if (load_settings_file(path).state == StoreFileState::undecodable) keep_store_file_aside(path);
  if (auto written = platform::write_file(path, bytes, {.mode = 0600}); !written) {
    return std::unexpected(save_failure_text(written.error()));
  }

  // The copy is made, and the old values freed, outside the lock, so that
  // readers wait only for the swap.
  ExclusionMatcher exclusions(settings.exclusions);
  Settings stored = settings;
  {
    std::unique_lock lock(current.lock);
    std::swap(current.value, stored);
    std::swap(current.exclusions, exclusions);
  }
  return settings;
}

std::string normalize_path(std::string_view text) {
  // The host has one separator and no verbatim prefixes: only case differs
  // between two spellings of one path.
  return platform::to_lower_unicode(text);
}

bool is_excluded(const std::filesystem::path& path) {
  ProcessSettings& current = process_settings();
  std::shared_lock lock(current.lock);
  return current.exclusions.excludes(path.native());
}

ExclusionMatcher current_exclusion_matcher() {
  ProcessSettings& current = process_settings();
  std::shared_lock lock(current.lock);
  return current.exclusions;
}

}  // namespace talvo
