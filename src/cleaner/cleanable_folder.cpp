#include "cleaner/cleanable_folder.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/elevated_relaunch.h"
#include "platform/folder_path.h"
#include "platform/folders.h"
#include "store/settings.h"

namespace talvo {
namespace {

// Neither these folders nor anything below them is ever cleaned.
constexpr std::array<std::string_view, 17> kSystemTrees = {
    "/bin",  "/boot", "/dev", "/etc",  "/lib",  "/lib32", "/lib64", "/libx32", "/opt",
    "/proc", "/root", "/run", "/sbin", "/snap", "/srv",   "/sys",   "/usr"};

// These hold other people's folders: below them is fine, they themselves are not.
constexpr std::array<std::string_view, 3> kSharedParents = {"/home", "/media", "/mnt"};

bool is_at_or_below(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() &&
                            (folder.ends_with('/') || path[folder.size()] == '/'));
}

// /var belongs to the system, but for its temporary folder.
bool is_system_var(std::string_view path) {
  return is_at_or_below(path, "/var") && !is_at_or_below(path, "/var/tmp");
}

std::optional<std::string> resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return real.native();
}

}  // namespace

bool is_refused_folder(std::string_view path, std::span<const std::string> homes) {
  if (!path.starts_with('/') || path == "/") return true;
  for (const std::string& home : homes) {
    if (is_at_or_below(home, path)) return true;
  }
  for (std::string_view tree : kSystemTrees) {
    if (is_at_or_below(path, tree)) return true;
  }
  for (std::string_view parent : kSharedParents) {
    if (path == parent) return true;
  }
  return is_system_var(path);
}

std::vector<std::string> home_folders() {
  std::vector<std::string> homes;
  for (const auto& home : {platform::home_folder(), platform::account_home_folder()}) {
    if (!home) continue;
    homes.push_back(resolved(*home).value_or(home->lexically_normal().native()));
  }
  return homes;
}

std::optional<platform::Descriptor> open_folder_to_clean(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::expected<platform::Descriptor, int> folder = platform::open_folder_path(path);
  if (!folder) return std::nullopt;
  const std::optional<std::string> real = platform::path_of_open_folder(*folder);
  if (!real || is_refused_folder(*real, home_folders())) return std::nullopt;
  return std::move(*folder);
}

bool is_left_alone(const platform::TreeEntry& entry) {
  if (entry.depth == 1 && entry.kind == platform::EntryKind::folder &&
      entry.name.starts_with(platform::kWorkerFolderPrefix)) {
    return true;
  }
  return is_excluded(std::filesystem::path(std::string(entry.path)));
}

}  // namespace talvo
