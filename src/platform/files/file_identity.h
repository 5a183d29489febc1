#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace talvo::platform {

// Which file or folder a name reaches: the same pair means the same file,
// whatever path led to it (links, bind mounts).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// For unordered containers keyed by identity.
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.inode * 31 + identity.device);
  }
};

// The file or folder the path names, links followed; none when it cannot be had.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// The file or folder an open descriptor stands for; none when it cannot be had.
std::optional<FileIdentity> identity_of_handle(int handle);

// The entry `name` of an open folder itself, a link as the link.
std::optional<FileIdentity> identity_in(int folder, const char* name);

// The user id that owns what an open descriptor stands for.
std::optional<std::uint32_t> owner_of_handle(int handle);

// The open folder and every folder above it up to the root, nearest first,
// each reached through ".." of the one below (so past a bind mount to where
// it is mounted).
std::vector<FileIdentity> folder_and_those_above(int folder_handle);

// True when the path names one of the folders or lies anywhere below one. The
// folders above it are followed up to the top, so no spelling of the path
// (links, "..", bind mounts) hides where it really lies.
bool lies_within(const std::filesystem::path& path, const std::vector<FileIdentity>& folders);

}  // namespace talvo::platform
