/*
 * Locates the user's XDG folders: the configuration and data homes from the environment or the
 * home folder, the shared configuration folders, and the special folders set in user-dirs.dirs.
 * The file is read whole, cut at its first NUL and split into lines. Each line is parsed as KEY =
 * "value", a leading $HOME joined to the home by joined_to_home, and the last line that sets the
 * key wins. user_folder_in then turns that setting into a folder, into the fallback under the
 * home, or into none when the folder is switched off.
 */
#include "platform/xdg/user_folders.h"

#include <string>
#include <string_view>

#include "platform/files/file_read.h"
#include "platform/xdg/folders.h"

namespace talvo::platform {
namespace {

// Far above any real user-dirs.dirs.
constexpr std::size_t kUserDirsCap = 1u << 20;
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHomeWord = "$HOME";

// Only a value starting with '/' counts; a relative one is treated as unset and the home-based
// default applies.
std::optional<std::filesystem::path> absolute_environment_path(const char* name) {
  auto value = environment_text(name);
  if (!value || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

// Skips spaces and tabs only; a line of blanks gives an empty view.
std::string_view after_blanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// What stands between the opening quote and the line's last quote on a line
// `KEY = "..."`; none on any other line.
std::optional<std::string_view> quoted_value(std::string_view line, std::string_view key) {
  line = after_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line = after_blanks(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = after_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  // The last quote on the line closes the value, so inner quotes stay: KEY = "a"b" gives a"b.
  const std::size_t closing = line.rfind('"');
  if (closing == std::string_view::npos) return std::nullopt;
  return line.substr(0, closing);
}

// A path as its leading slashes, what lies between, and its trailing
// slashes; a path of slashes alone is all leading and all trailing.
struct SlashParts {
  std::string_view lead;
  std::string_view core;
  std::string_view trail;
};

SlashParts split_slashes(std::string_view path) {
  const std::size_t first = path.find_first_not_of('/');
  // A path of slashes alone, such as "//", gives "//" as both lead and trail and an empty core.
  if (first == std::string_view::npos) return {path, {}, path};
  const std::size_t end = path.find_last_not_of('/') + 1;
  return {path.substr(0, first), path.substr(first, end - first), path.substr(end)};
}

// g_build_filename (home, rest): one slash between the two, the home's
// leading slashes and the rest's trailing ones kept.
std::string joined_to_home(std::string_view home, std::string_view rest) {
  // Example: home "/home/u/" and rest "/Music/" give "/home/u" + "/" + "Music" + "/" =
  // "/home/u/Music/"; rest "/" has no core and gives "/home/u/".
  if (rest.empty()) return std::string(home);
  if (home.empty()) return std::string(rest);
  const SlashParts head = split_slashes(home);
  const SlashParts tail = split_slashes(rest);
  std::string joined(head.lead);
  joined += head.core;
  if (!tail.core.empty()) {
    if (!head.core.empty()) joined += '/';
    joined += tail.core;
  }
  joined += tail.trail;
  return joined;
}

// The folder one line sets for `key`; none when the line sets none.
std::optional<std::string> line_setting(std::string_view line, std::string_view key,
                                        std::string_view home) {
  std::optional<std::string_view> value = quoted_value(line, key);
  if (!value) return std::nullopt;
  // A value without $HOME must be absolute; any other value sets nothing, so an earlier line's
  // setting stands.
  const bool under_home = value->starts_with(kHomeWord);
  if (under_home) {
    value->remove_prefix(kHomeWord.size());
  } else if (!value->starts_with('/')) {
    return std::nullopt;
  }
  // Only one slash goes: "$HOME/Music//" leaves "/Music/", joined to "/home/u" as
  // "/home/u/Music/"; "$HOME/" leaves "" and gives the home itself.
  if (value->ends_with('/')) value->remove_suffix(1);
  return under_home ? joined_to_home(home, *value) : std::string(*value);
}

std::optional<std::string> text_setting(std::string_view text, std::string_view key,
                                        std::string_view home) {
  // GLib splits the file as one C string: nothing past a NUL byte counts.
  text = text.substr(0, text.find('\0'));
  std::optional<std::string> found;
  std::size_t start = 0;
  // The <= gives empty text one pass and scans the empty line after a final newline; each later
  // match overwrites found.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto set = line_setting(text.substr(start, end - start), key, home)) found = std::move(set);
    start = end + 1;
  }
  return found;
}

std::string without_trailing_slash(std::string text) {
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

bool names_the_home(const std::filesystem::path& folder, const std::filesystem::path& home) {
  // Compared after lexical normalisation only, so "/home/u/./" matches "/home/u" while links are
  // not resolved.
  return without_trailing_slash(folder.lexically_normal().native()) ==
         without_trailing_slash(home.lexically_normal().native());
}

// None without a home folder.
std::optional<std::filesystem::path> session_user_folder(std::string_view key,
                                                         std::string_view fallback) {
  const std::optional<std::filesystem::path> home = home_folder();
  if (!home) return std::nullopt;
  return user_folder_of(*home, key, fallback);
}

}  // namespace

std::optional<std::filesystem::path> config_folder() {
  if (auto value = absolute_environment_path("XDG_CONFIG_HOME")) return value;
  if (auto home = home_folder()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> data_home() {
  if (auto value = absolute_environment_path("XDG_DATA_HOME")) return value;
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

std::vector<std::filesystem::path> system_config_folders() {
  std::vector<std::filesystem::path> folders;
  if (auto value = environment_text("XDG_CONFIG_DIRS")) {
    std::string_view rest = *value;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      // Relative and empty entries are skipped: "a::/x" keeps only "/x".
      if (entry.starts_with('/')) folders.emplace_back(std::string(entry));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // When the variable is unset or names no absolute folder, /etc/xdg alone is used.
  if (folders.empty()) folders.emplace_back("/etc/xdg");
  return folders;
}

std::optional<std::filesystem::path> user_dirs_setting(const std::filesystem::path& config,
                                                       std::string_view key,
                                                       const std::filesystem::path& home) {
  const auto text = read_file(config / "user-dirs.dirs", {.cap = kUserDirsCap});
  // A file that is missing, unreadable or over the cap sets nothing, so user_folder_in falls back
  // to home/fallback.
  if (!text) return std::nullopt;
  std::optional<std::string> found = text_setting(*text, key, home.native());
  if (!found) return std::nullopt;
  return std::filesystem::path(std::move(*found));
}

std::optional<std::filesystem::path> user_folder_in(const std::filesystem::path& config,
                                                    const std::filesystem::path& home,
                                                    std::string_view key,
                                                    std::string_view fallback) {
  std::optional<std::filesystem::path> folder = user_dirs_setting(config, key, home);
  if (!folder) return home / fallback;
  // An empty setting (for example "$HOME" with an empty home) or one naming the home, such as
  // "$HOME/", switches the folder off and gives none.
  if (folder->empty() || names_the_home(*folder, home)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> user_folder_of(const std::filesystem::path& home,
                                                    std::string_view key,
                                                    std::string_view fallback) {
  const std::optional<std::filesystem::path> config = config_folder();
  // Without a configuration folder no file is read and the fallback is used.
  if (!config) return home / fallback;
  return user_folder_in(*config, home, key, fallback);
}

std::optional<std::filesystem::path> desktop_folder() {
  return session_user_folder("XDG_DESKTOP_DIR", "Desktop");
}

std::optional<std::filesystem::path> downloads_folder() {
  return session_user_folder("XDG_DOWNLOAD_DIR", "Downloads");
}

}  // namespace talvo::platform
