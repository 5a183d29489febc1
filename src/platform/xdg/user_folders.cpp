#include "platform/xdg/user_folders.h"

#include <string>
#include <string_view>

#include "platform/files/file_read.h"
#include "platform/xdg/folders.h"

namespace talvo::platform {
namespace {

// Far above any real user-dirs.dirs.
constexpr std::size_t kUserDirsCap = 1u << 20;

std::optional<std::filesystem::path> absolute_environment_path(const char* name) {
  auto value = environment_text(name);
  if (!value || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

// One value of user-dirs.dirs: `KEY="$HOME/Name"` or `KEY="/absolute"`.
std::optional<std::filesystem::path> user_dirs_value(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(key) || line.substr(key.size()).rfind("=\"", 0) != 0) continue;
    std::string_view value = line.substr(key.size() + 2);
    const std::size_t quote = value.find('"');
    if (quote == std::string_view::npos) continue;
    value = value.substr(0, quote);
    if (value.starts_with("$HOME/")) return home / std::string(value.substr(6));
    if (value.starts_with('/')) return std::filesystem::path(std::string(value));
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_folder(std::string_view key, const char* fallback) {
  auto home = home_folder();
  if (!home) return std::nullopt;
  if (auto config = config_folder()) {
    if (auto text = read_file(*config / "user-dirs.dirs", {.cap = kUserDirsCap})) {
      if (auto found = user_dirs_value(*text, key, *home)) return found;
    }
  }
  return *home / fallback;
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
      if (entry.starts_with('/')) folders.emplace_back(std::string(entry));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (folders.empty()) folders.emplace_back("/etc/xdg");
  return folders;
}

std::optional<std::filesystem::path> desktop_folder() {
  return user_folder("XDG_DESKTOP_DIR", "Desktop");
}

std::optional<std::filesystem::path> downloads_folder() {
  return user_folder("XDG_DOWNLOAD_DIR", "Downloads");
}

std::filesystem::path user_folder_of(const std::filesystem::path& home, std::string_view key,
                                     std::string_view fallback) {
  if (auto config = config_folder()) {
    if (auto text = read_file(*config / "user-dirs.dirs", {.cap = kUserDirsCap})) {
      if (auto found = user_dirs_value(*text, key, home)) return *found;
    }
  }
  return home / fallback;
}

}  // namespace talvo::platform
