#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo::platform {

// Opens the folder that a path names, one component at a time, so that paths
// of any length work (PATH_MAX limits only what one system call is given).
// Links on the way are followed as the system's own lookup would follow them;
// a relative path starts at the current folder. Failures are errno values.
std::expected<Descriptor, int> open_folder_path(std::string_view path);

// The one opener of a folder that follows no link on the way: `path` from
// the open folder `at` (an absolute path from "/"), a link in place of any of
// its folders failing with ELOOP. The kernel resolves it in one call where it
// can (openat2 with RESOLVE_NO_SYMLINKS); elsewhere, for paths longer than
// one call takes, and when `on_the_way` asks for the identity of each folder
// passed (the start folder first, the opened one last), each folder is opened
// in the one before it. The folder is opened for reading.
std::expected<Descriptor, int> open_folder_without_links(
    int at, std::string_view path, std::vector<FileIdentity>* on_the_way = nullptr);

// The same from the current folder.
std::expected<Descriptor, int> open_folder_without_links(std::string_view path);

// The folder a path names, the links on the way followed as the system's
// lookup follows them, but a link in the folder's own place refused (ELOOP).
std::expected<Descriptor, int> open_folder_refusing_link(std::string_view path);

// Where an open folder is now, as the kernel names it (links resolved);
// nothing when that cannot be told.
std::optional<std::string> path_of_open_folder(const Descriptor& folder);

// Opens one folder inside an open folder without following a link in its
// place; anything but a plain name fails with ENOENT.
std::expected<Descriptor, int> open_subfolder(int folder, std::string_view name);

// A path cut before its last component: "/a/b" is "/a" and "b", "/b" is "/"
// and "b", "b" is "." and "b". Nothing when there is no usable last name
// (empty, "/", a trailing "/", "." or "..").
struct PathTail {
  std::string_view folder;
  std::string_view name;
};
std::optional<PathTail> split_last_component(std::string_view path);

// True for a single component that names an entry of its folder (not empty,
// no "/", no NUL, not "." or "..").
bool is_plain_name(std::string_view name);

}  // namespace talvo::platform
