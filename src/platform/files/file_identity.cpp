/*
 * Tells files and folders apart by their device and inode pair, read with stat, fstat or fstatat,
 * and decides whether a path lies inside a set of folders. lies_within resolves the path with
 * canonical, opens its folder (or its parent folder for a file), checks the file itself, and then
 * checks each identity that folder_and_those_above collects. That chain is built by opening ".."
 * from one descriptor to the next, so it follows what the kernel reaches rather than what the path
 * spells.
 */
#include "platform/files/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/files/descriptor.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

// Far more folders than any real path has above it.
constexpr int kMostFoldersAbove = 1 << 16;

}  // namespace

std::optional<FileIdentity> identity_of_handle(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> identity_in(int folder, const char* name) {
  struct stat info {};
  // With AT_SYMLINK_NOFOLLOW, a link at `name` yields the link's own device and inode, not those
  // of its target.
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<std::uint32_t> owner_of_handle(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(info.st_uid);
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool lies_within(const std::filesystem::path& path, const std::vector<FileIdentity>& folders) {
  // An empty set can hold nothing, so this returns before any file system call.
  if (folders.empty()) return false;
  std::error_code error;
  // canonical resolves links and ".." and fails for a path that does not exist, which gives false.
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return false;
  const bool folder = std::filesystem::is_directory(real, error);
  // A folder is opened as itself and a file through its parent, so the upward walk starts at the
  // nearest folder; a failed open leaves an invalid descriptor.
  const Descriptor current =
      open_folder(kWorkingFolder, (folder ? real : real.parent_path()).native())
          .value_or(Descriptor());
  // A file that is itself one of the listed identities counts as lying within.
  if (!folder) {
    const std::optional<FileIdentity> file = identity_of(real);
    if (file && std::ranges::find(folders, *file) != folders.end()) return true;
  }
  if (!current.valid()) return false;
  return std::ranges::any_of(folder_and_those_above(current.get()), [&](FileIdentity above) {
    return std::ranges::find(folders, above) != folders.end();
  });
}

std::vector<FileIdentity> folder_and_those_above(int folder_handle) {
  std::vector<FileIdentity> chain;
  std::optional<FileIdentity> here = identity_of_handle(folder_handle);
  if (!here) return chain;
  chain.push_back(*here);
  Descriptor current = open_folder(folder_handle, "..").value_or(Descriptor());
  // The walk stops when ".." cannot be opened or after kMostFoldersAbove steps.
  for (int step = 0; current.valid() && step < kMostFoldersAbove; ++step) {
    here = identity_of_handle(current.get());
    // At the root, ".." is the root again, so a repeated identity ends the chain: for /a/b it
    // collects b, a and /, then / repeats and the loop stops.
    if (!here || *here == chain.back()) break;
    chain.push_back(*here);
    current = open_folder(current.get(), "..").value_or(Descriptor());
  }
  return chain;
}

}  // namespace talvo::platform
