#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_form.h"

namespace talvo {

// The user's preferences; fields in their JSON order.
struct Settings {
  bool minimize_to_tray = true;
  bool notifications = true;
  bool auto_update = true;
  bool anonymous_stats = false;
  std::string scan_priority = "normal";
  std::string update_frequency = "daily";
  bool scan_archives = true;
  bool scan_email = true;
  bool heuristic = true;
  std::uint32_t quarantine_retention_days = 30;
  std::vector<std::string> exclusions;

  bool operator==(const Settings&) const = default;
};

Settings settings_default();
Json settings_to_json(const Settings& settings);
std::expected<Settings, std::string> settings_from_value(const Json& value);

Settings settings_load();
// The settings.json of a data folder held open, a link at its name refused;
// the defaults where there is none. An elevated worker reads its
// requester's so, never through the process-wide settings. One that is there
// but cannot be read or decoded fails with why, as a French clause.
std::expected<Settings, std::string> settings_in_folder(int data_folder);
Settings settings_get();
// Cleans the exclusions and stores the record. A priority or a frequency
// outside its values, or an exclusion longer than a path can be, is refused
// with a text that names the field, and nothing is saved.
std::expected<Settings, std::string> settings_save(Settings settings);

std::string normalize_path(std::string_view text);

// True when the path is an excluded folder or file, or lies below one.
bool is_excluded(const std::filesystem::path& path);

}  // namespace talvo
