#include "store/settings.h"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/private_file.h"
#include "platform/unicode.h"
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

// With settings.lock, keeps two saves from sharing the one temporary file.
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

// The temporary file is created anew, never opened through what stands at its
// name: a file left by a failed save or a link planted there is removed first
// (the link itself, not what it points to).
platform::FileResult write_temporary(const std::filesystem::path& temporary,
                                     std::string_view bytes) {
  if (auto removed = platform::remove_file(temporary); !removed) return removed;
  return platform::write_new_private_file(temporary, bytes);
}

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// The entry as stored, or nothing when it holds no path. Separators are the
// host's "/" already; only trailing ones go, down to the root "/" itself.
std::optional<std::string> clean_exclusion(std::string_view entry) {
  const std::string_view text =
      platform::trim_white_space(strip_quotes(platform::trim_white_space(entry)));
  if (text.empty()) return std::nullopt;
  std::string cleaned(text);
  while (cleaned.size() > 1 && cleaned.ends_with('/')) cleaned.pop_back();
  return cleaned;
}

// The first of the entries that differ only in ASCII letter case is kept. A
// set of their folded forms keeps a long list linear.
std::vector<std::string> clean_exclusions(const std::vector<std::string>& entries) {
  std::vector<std::string> cleaned;
  std::unordered_set<std::string> folded;
  folded.reserve(entries.size());
  for (const std::string& entry : entries) {
    std::optional<std::string> path = clean_exclusion(entry);
    if (path && folded.insert(platform::to_lower_ascii(*path)).second) {
      cleaned.push_back(std::move(*path));
    }
  }
  return cleaned;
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

Settings settings_load() {
  return load_settings_file(settings_path()).value;
}

Settings settings_get() {
  ProcessSettings& current = process_settings();
  std::shared_lock lock(current.lock);
  return current.value;
}

std::expected<Settings, std::string> settings_save(Settings settings) {
  ProcessSettings& current = process_settings();

  settings.exclusions = clean_exclusions(settings.exclusions);
  if (settings.quarantine_retention_days == 0) settings.quarantine_retention_days = 1;
  const std::string bytes = to_pretty_json(settings_to_json(settings));

  const std::filesystem::path path = settings_path();
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(std::move(*refused));
  }
  const StoreChangeLock change = lock_store_changes(save_lock, path);
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  if (auto written = write_temporary(temporary, bytes); !written) {
    return std::unexpected(fmt::format("Écriture impossible : {}", written.error()));
  }
  if (load_settings_file(path).state == StoreFileState::undecodable) keep_store_file_aside(path);
  if (auto renamed = platform::replace_file(temporary, path); !renamed) {
    return std::unexpected(fmt::format("Enregistrement impossible : {}", renamed.error()));
  }

  ExclusionMatcher exclusions(settings.exclusions);
  std::unique_lock lock(current.lock);
  current.value = settings;
  current.exclusions = std::move(exclusions);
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
