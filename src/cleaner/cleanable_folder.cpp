#include "cleaner/cleanable_folder.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/folder_path.h"
#include "platform/proc/executable_path.h"
#include "platform/run/elevated_relaunch.h"
#include "platform/xdg/folders.h"
#include "store/data_folder.h"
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

// A data folder of the program, whoever's it is: an elevated worker cleans
// with its own environment and cannot know the data folder of the user who
// asked for it.
bool is_a_data_folder(const platform::TreeEntry& entry) {
  return entry.name == kDataFolderName && (platform::folder_entry_holds(entry, "quarantine.key") ||
                                           platform::folder_entry_holds(entry, "quarantine"));
}

bool is_at_or_above_any(std::string_view path, std::span<const std::string> folders) {
  for (const std::string& folder : folders) {
    if (is_at_or_below(folder, path)) return true;
  }
  return false;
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

// HOME's folder and the account's own, links resolved.
std::vector<std::string> home_folders() {
  std::vector<std::string> homes;
  for (const auto& home : {platform::home_folder(), platform::account_home_folder()}) {
    if (!home) continue;
    homes.push_back(resolved(*home).value_or(home->lexically_normal().native()));
  }
  return homes;
}

// The program's own folders, links resolved: the data folder, the quarantine
// folder and the running executable's folder. A cleaning never enters them
// nor any folder that holds one of them, so their files are never lost; nor
// any other user's data folder it meets (a "TALVO" folder holding a
// quarantine or its key).
std::vector<std::string> own_folders() {
  std::vector<std::filesystem::path> folders = {data_folder(), quarantine_dir()};
  if (const auto executable = platform::executable_path()) {
    folders.push_back(executable->parent_path());
  }
  std::vector<std::string> own;
  for (const std::filesystem::path& folder : folders) {
    if (std::optional<std::string> real = resolved(folder)) own.push_back(std::move(*real));
  }
  return own;
}

}  // namespace

bool is_refused_folder(std::string_view path, std::span<const std::string> homes) {
  if (!path.starts_with('/') || path == "/") return true;
  if (is_at_or_above_any(path, homes)) return true;
  for (std::string_view tree : kSystemTrees) {
    if (is_at_or_below(path, tree)) return true;
  }
  for (std::string_view parent : kSharedParents) {
    if (path == parent) return true;
  }
  return is_system_var(path);
}

CleaningLimits cleaning_limits() {
  return {home_folders(), own_folders(), current_exclusion_matcher()};
}

std::optional<CleanedFolder> open_folder_to_clean(std::string_view path,
                                                  const CleaningLimits& limits) {
  if (!path.starts_with('/')) return std::nullopt;
  std::expected<platform::Descriptor, int> folder = platform::open_folder_path(path);
  if (!folder) return std::nullopt;
  std::optional<std::string> real = platform::path_of_open_folder(*folder);
  if (!real || is_refused_folder(*real, limits.homes)) return std::nullopt;
  for (const std::string& own : limits.own) {
    if (is_at_or_below(*real, own)) return std::nullopt;
  }
  return CleanedFolder{std::move(*folder), std::string(path), std::move(*real)};
}

bool is_left_alone(const platform::TreeEntry& entry, const CleanedFolder& folder,
                   const CleaningLimits& limits) {
  if (entry.kind == platform::EntryKind::folder) {
    if (entry.depth == 1 && entry.name.starts_with(platform::kWorkerFolderPrefix)) return true;
    // The walk never follows a link, so the entry lies where its names lead
    // from the cleaned folder's real place.
    const std::string_view below = entry.path.substr(folder.path.size());
    std::string real = folder.real_path;
    if (!below.starts_with('/')) real += '/';
    real += below;
    if (is_at_or_above_any(real, limits.own) || is_a_data_folder(entry)) return true;
  }
  return limits.exclusions.excludes(entry.path);
}

}  // namespace talvo
