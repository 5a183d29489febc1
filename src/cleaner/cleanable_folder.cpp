#include "cleaner/cleanable_folder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/files/file_identity.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"
#include "platform/proc/administrator.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/run/elevated_relaunch.h"
#include "platform/run/worker_result_folder.h"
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

// The folders of /var that hold junk: the system rows.
constexpr std::array<std::string_view, 3> kVarJunk = {"/var/tmp", "/var/crash",
                                                      "/var/lib/systemd/coredump"};

constexpr std::string_view kServicePrivatePrefix = "systemd-private-";

// Where a file system keeps what its check recovers; the check needs it at
// the file system's top, which a cleaned folder may be.
constexpr std::string_view kLostAndFound = "lost+found";

// The display's and session's folders of /tmp, as the system's own
// temporary-file rules spare them.
constexpr std::array<std::string_view, 4> kDisplayFolders = {".X11-unix", ".ICE-unix", ".XIM-unix",
                                                             ".font-unix"};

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

// /var belongs to the system, but for its junk folders.
bool is_system_var(std::string_view path) {
  return is_at_or_below(path, "/var") && std::ranges::none_of(kVarJunk, [&](std::string_view junk) {
           return is_at_or_below(path, junk);
         });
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

// An elevated worker's own folders, as it opened them for its requester.
void add_given_folders(CleaningLimits& limits, const GivenOwnFolders& given) {
  for (const platform::Descriptor& folder : given.folders) {
    const std::vector<platform::FileIdentity> chain =
        platform::folder_and_those_above(folder.get());
    if (chain.empty()) continue;
    limits.own.insert(chain.front());
    limits.holding_own.insert(chain.begin() + 1, chain.end());
  }
}

// The program's own folders: the data folder, the quarantine folder and the
// running executable's folder; and the folders above them. A cleaning never
// enters them, so their files are never lost, nor any other user's data
// folder it meets (a "TALVO" folder holding a quarantine or its key).
void add_own_folders(CleaningLimits& limits) {
  std::vector<std::filesystem::path> folders = {data_folder(), quarantine_dir()};
  if (const auto executable = platform::executable_path()) {
    folders.push_back(executable->parent_path());
  }
  for (const std::filesystem::path& folder : folders) {
    std::expected<platform::Descriptor, int> handle =
        platform::open_folder(platform::kWorkingFolder, folder.native());
    if (!handle) continue;
    const std::vector<platform::FileIdentity> chain =
        platform::folder_and_those_above(handle->get());
    if (chain.empty()) continue;
    limits.own.insert(chain.front());
    limits.holding_own.insert(chain.begin() + 1, chain.end());
  }
}

bool is_display_entry(const platform::TreeEntry& entry, const CleanedFolder& folder) {
  if (entry.depth != 1 || folder.real_path != "/tmp") return false;
  if (entry.name.starts_with(".X") && entry.name.ends_with("-lock")) return true;
  return std::ranges::find(kDisplayFolders, entry.name) != kDisplayFolders.end();
}

platform::WallNanos latest_time(platform::WallNanos modified, platform::WallNanos changed,
                                platform::WallNanos accessed) {
  return std::max({modified, changed, accessed});
}

std::optional<LeftReason> reason_of_times(platform::WallNanos latest, const CleaningLimits& limits,
                                          const HeldSet& held) {
  if (latest >= limits.fresh_since) return LeftReason::recent;
  if (held.may_hold_unseen(latest)) return LeftReason::unknown;
  return std::nullopt;
}

// The entry as it is now, through its folder's handle.
std::optional<LeftReason> last_look(const platform::TreeEntry& entry, const CleaningLimits& limits,
                                    HeldSet& held) {
  const std::string name(entry.name);
  const std::optional<platform::FileTimes> now =
      platform::times_in_folder(entry.folder_handle, name.c_str());
  if (!now) return LeftReason::gone;
  if (now->identity != entry.identity) return LeftReason::recent;
  const auto times =
      reason_of_times(latest_time(now->modified, now->changed, now->accessed), limits, held);
  if (times) return times;
  if (held.holds_now(entry.identity)) return LeftReason::open;
  if (!held.known()) return LeftReason::unknown;
  return std::nullopt;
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

CleanScope own_clean_scope() {
  return {.user = platform::own_user_id()};
}

CleanScope requester_clean_scope() {
  const std::uint32_t requester = platform::worker_requester();
  return {.user = requester, .rows_must_be_users = requester != platform::own_user_id()};
}

CleaningLimits cleaning_limits(const CleanScope& scope) {
  CleaningLimits limits;
  limits.homes = home_folders();
  limits.exclusions = scope.given ? scope.given->exclusions : current_exclusion_matcher();
  limits.user = scope.user;
  limits.fresh_since = platform::wall_clock_now() - kFreshFor;
  if (scope.given) {
    add_given_folders(limits, *scope.given);
  } else {
    add_own_folders(limits);
  }
  return limits;
}

HeldSet held_set_for(const CleanScope& scope) {
  if (platform::is_admin()) return HeldSet(std::nullopt);
  return HeldSet(scope.user);
}

std::string unread_held_set_text(const HeldSet& held) {
  return fmt::format(
      "Nettoyage impossible : les fichiers ouverts par les programmes n’ont pas pu être lus "
      "({}) ; rien n’a été supprimé.",
      held.failure());
}

std::optional<CleanedFolder> open_folder_to_clean(std::string_view path, bool system,
                                                  const CleanScope& scope,
                                                  const CleaningLimits& limits) {
  if (!path.starts_with('/')) return std::nullopt;
  std::expected<platform::Descriptor, int> folder =
      platform::open_folder(platform::kWorkingFolder, path);
  if (!folder) return std::nullopt;
  std::optional<std::string> real = platform::path_of_open_folder(*folder);
  if (!real || is_refused_folder(*real, limits.homes)) return std::nullopt;
  for (const platform::FileIdentity above : platform::folder_and_those_above(folder->get())) {
    if (limits.own.contains(above)) return std::nullopt;
  }
  if (!system && scope.rows_must_be_users &&
      platform::owner_of_handle(folder->get()) != std::optional<std::uint32_t>(scope.user)) {
    return std::nullopt;
  }
  return CleanedFolder{std::move(*folder), std::string(path), std::move(*real), system};
}

bool is_left_alone(const platform::TreeEntry& entry, const CleanedFolder& folder,
                   const CleaningLimits& limits) {
  if (is_display_entry(entry, folder)) return true;
  if (entry.kind == platform::EntryKind::folder) {
    // A service's private folder may be nested (a service's own /var/tmp
    // folder holding another's): it is never entered, at any depth.
    if (entry.name.starts_with(kServicePrivatePrefix)) return true;
    if (entry.depth == 1 && entry.name.starts_with(platform::kWorkerFolderPrefix)) return true;
    if (entry.depth == 1 && entry.name == kLostAndFound) return true;
    if (limits.own.contains(entry.identity) || limits.holding_own.contains(entry.identity) ||
        is_a_data_folder(entry)) {
      return true;
    }
  }
  return limits.exclusions.excludes(entry.path);
}

std::optional<LeftReason> reason_to_keep(const platform::TreeEntry& entry,
                                         const CleanedFolder& folder, const CleaningLimits& limits,
                                         const HeldSet& held) {
  if (!folder.system && entry.owner != limits.user) return LeftReason::other_user;
  if (!held.known()) return LeftReason::unknown;
  if (held.holds(entry.identity)) return LeftReason::open;
  return reason_of_times(latest_time(entry.modified, entry.changed, entry.accessed), limits, held);
}

std::optional<LeftReason> delete_junk_entry(const platform::TreeEntry& entry,
                                            const CleanedFolder& folder,
                                            const CleaningLimits& limits, HeldSet& held) {
  if (auto reason = reason_to_keep(entry, folder, limits, held)) return reason;
  if (auto reason = last_look(entry, limits, held)) return reason;
  const std::expected<void, int> removed = platform::remove_tree_entry(entry);
  if (removed) return std::nullopt;
  return removed.error() == ENOENT ? LeftReason::gone : LeftReason::refused;
}

}  // namespace talvo
