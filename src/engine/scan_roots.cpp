/*
 * Chooses what quick and full scans walk. Quick targets are known user and system folders, kept
 * only when their name is valid UTF-8, they are folders and their text is new. Full roots are the
 * non-removable mount points, sorted and deduplicated by text, then by file identity so the same
 * file system is not walked twice. full_scan_scope records each root's identity so each folder
 * that is a root is walked only by its own root's walk.
 */
#include "engine/scan_roots.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/base/unicode.h"
#include "platform/files/file_identity.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/user_folders.h"

namespace talvo {
namespace {

// The system drive of this host.
constexpr const char* kSystemRoot = "/";

// The push order is the scan order; optional folders that cannot be found are simply left out.
std::vector<std::filesystem::path> quick_scan_candidates() {
  std::vector<std::filesystem::path> candidates;
  candidates.push_back(platform::temp_folder());
  if (auto data = platform::local_app_data()) candidates.push_back(*data / "Temp");
  if (auto config = platform::config_folder()) candidates.push_back(*config / "autostart");
  for (const std::filesystem::path& shared : platform::system_config_folders()) {
    candidates.push_back(shared / "autostart");
  }
  if (auto desktop = platform::desktop_folder()) candidates.push_back(*desktop);
  if (auto downloads = platform::downloads_folder()) candidates.push_back(*downloads);
  return candidates;
}

// The mount point of the next disk that is not removable, as text; none at
// the end of the list. `next` is the position to look from.
std::optional<std::string> next_drive_root(const std::vector<platform::MountedDisk>& disks,
                                           std::size_t& next) {
  // `next` moves past every disk looked at, including the one returned, so the next call resumes
  // after it.
  while (next < disks.size()) {
    const platform::MountedDisk& disk = disks[next++];
    // The mount point becomes text with any invalid UTF-8 bytes replaced.
    if (!disk.removable) return platform::replace_invalid_utf8(disk.mount_point);
  }
  return std::nullopt;
}

std::vector<std::string> collect_drive_roots(const std::vector<platform::MountedDisk>& disks) {
  std::vector<std::string> roots;
  std::size_t next = 0;
  while (auto root = next_drive_root(disks, next)) roots.push_back(std::move(*root));
  return roots;
}

}  // namespace

std::vector<std::string> quick_scan_targets() {
  std::vector<std::string> targets;
  for (const std::filesystem::path& candidate : quick_scan_candidates()) {
    const std::string& text = candidate.native();
    // A folder whose name is not valid UTF-8 is left out rather than passed on with replaced
    // bytes.
    if (!platform::is_valid_utf8(text)) continue;
    std::error_code error;
    // is_directory follows links. The error_code form returns false instead of throwing, so a
    // missing or unreachable folder is just skipped.
    if (!std::filesystem::is_directory(candidate, error)) continue;
    // Only the exact text counts as a repeat: "/tmp" and "/tmp/" are both kept.
    if (std::ranges::find(targets, text) == targets.end()) targets.push_back(text);
  }
  return targets;
}

std::vector<std::string> drive_roots_from(const std::vector<platform::MountedDisk>& disks) {
  std::vector<std::string> roots = collect_drive_roots(disks);
  // The "/" fallback is returned before sorting, as a list of one.
  if (roots.empty()) return {kSystemRoot};
  std::ranges::sort(roots);
  // unique removes only adjacent repeats, hence the sort first: ["/", "/home", "/"] becomes ["/",
  // "/", "/home"], then ["/", "/home"].
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::vector<std::string> full_scan_roots() {
  std::vector<std::string> roots;
  std::vector<platform::FileIdentity> reached;
  // The roots come in sorted order, so of two mount points with one identity the first kept is the
  // byte-smaller. A root whose identity cannot be read is always kept.
  for (std::string& root : drive_roots_from(platform::block_device_mounts())) {
    const std::optional<platform::FileIdentity> identity = platform::identity_of(root);
    if (identity && std::ranges::find(reached, *identity) != reached.end()) continue;
    if (identity) reached.push_back(*identity);
    roots.push_back(std::move(root));
  }
  return roots;
}

WalkScope full_scan_scope(const std::vector<std::string>& roots) {
  // A root whose identity cannot be read is missing from `walked_apart` but is still walked on its
  // own mount.
  WalkScope scope{.one_file_system = true, .walked_apart = {}};
  for (const std::string& root : roots) {
    if (auto identity = platform::identity_of(root)) scope.walked_apart.push_back(*identity);
  }
  return scope;
}

}  // namespace talvo
