#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo::platform {

// The folder a relative path starts from when no open folder is given (the
// system's AT_FDCWD).
inline constexpr int kWorkingFolder = -100;

// What open_folder does with the links and names of a path.
enum class FolderPolicy {
  // Every link followed, as the system's own lookup follows them.
  follow_links,
  // No link anywhere on the path: a link in any folder's place fails with
  // ELOOP. ".." is the folder above, as in any path.
  no_links,
  // Links on the way followed, but a link in the last component's own place
  // refused (ELOOP).
  no_link_at_end,
  // Only plain names below `at`, none of them a link (ELOOP): nothing outside
  // `at` is reached. An empty path is `at` itself; ".", "..", an empty name
  // and an absolute path fail with ENOENT.
  beneath,
  // A link is followed only when root or `owner` owns it (ENOLINK otherwise),
  // and every folder reached, the start included, is owned by root or `owner`
  // (EPERM otherwise): the path never steps into another user's folder.
  owner_safe,
};

struct FolderFlags {
  FolderPolicy policy = FolderPolicy::follow_links;
  // owner_safe: the one user trusted beside root.
  std::uint32_t owner = 0;
  // When given, the identity of each folder reached is added to it, the start
  // folder first and the opened one last (the path is then walked one folder
  // at a time).
  std::vector<FileIdentity>* on_the_way = nullptr;
};

// The one folder opener: the folder `path` names from the open folder `at`
// (an absolute path from "/"; kWorkingFolder: the current folder), opened for
// reading, the links on the way treated as the policy says. Paths of any
// length work: where one system call cannot take the path, each folder is
// opened in the one before it. Failures are errno values: ENOENT also for an
// empty path, ENOTDIR where a file stands in a folder's place, ELOOP, ENOLINK
// and EPERM as each policy says.
std::expected<Descriptor, int> open_folder(int at, std::string_view path,
                                           const FolderFlags& flags = {});

}  // namespace talvo::platform
