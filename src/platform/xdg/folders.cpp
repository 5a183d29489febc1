/*
 * Works out the per-user folders from environment variables, falling back to the password database
 * for the home folder, and makes or narrows private folders. environment_text treats unset, empty
 * and non-UTF-8 values alike as absent, so every lookup built on it moves on to its next choice.
 * create_private_folder and keep_folder_private open the folder without following a final link and
 * change its mode through that descriptor.
 */
#include "platform/xdg/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/base/unicode.h"
#include "platform/files/descriptor.h"
#include "platform/files/folder_opener.h"
#include "platform/xdg/password_database.h"

namespace talvo::platform {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> home_folder() {
  if (auto home = environment_text("HOME")) return std::filesystem::path(*home);
  return account_home_folder();
}

std::optional<std::filesystem::path> account_home_folder() {
  // This looks up the real user id, while keep_folder_private compares owners with the effective
  // id.
  const std::optional<std::string> home = in_place<PasswordDatabase>()->home_field(::getuid());
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> local_app_data() {
  if (auto value = environment_text("LOCALAPPDATA")) return std::filesystem::path(*value);
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (auto value = environment_text("XDG_DATA_HOME"); value && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  // A parent that cannot be made fails the mkdir below, which says why.
  std::error_code ignored;
  // Errors are ignored here because the mkdir below reports the failure.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return std::unexpected(last_os_error_text());
  }
  // The umask may have taken bits away: the owner must keep them all.
  std::expected<Descriptor, int> fd =
      open_folder(kWorkingFolder, folder.native(), {.policy = FolderPolicy::no_link_at_end});
  if (!fd) return std::unexpected(os_error_text(fd.error()));
  // Example: with umask 0277, mkdir gives 0500, and this brings the folder back to 0700. Changing
  // the mode through the descriptor acts on the folder just opened.
  if (::fchmod(fd->get(), 0700) != 0) return std::unexpected(last_os_error_text());
  return {};
}

std::expected<FolderPrivacy, std::string> keep_folder_private(const std::filesystem::path& folder) {
  std::expected<Descriptor, int> fd =
      open_folder(kWorkingFolder, folder.native(), {.policy = FolderPolicy::no_link_at_end});
  // A folder that does not exist is no error: the default FolderPrivacy says missing.
  if (!fd && fd.error() == ENOENT) return FolderPrivacy{};
  if (!fd) return std::unexpected(os_error_text(fd.error()));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(last_os_error_text());
  // Keeps the permission bits and the setuid, setgid and sticky bits.
  const std::uint32_t mode = info.st_mode & 07777;
  if (info.st_uid != ::geteuid()) {
    return FolderPrivacy{FolderPrivacy::State::foreign, info.st_uid, mode};
  }
  // Example: 0750 & 077 is 050, so the folder is narrowed and former_mode is 0750. A folder at
  // 0700 is closed and left as it is.
  if ((mode & 077) == 0) return FolderPrivacy{FolderPrivacy::State::closed, info.st_uid, mode};
  // Sets exactly 0700, which also clears any setuid, setgid or sticky bit.
  if (::fchmod(fd->get(), 0700) != 0) return std::unexpected(last_os_error_text());
  return FolderPrivacy{FolderPrivacy::State::narrowed, info.st_uid, mode};
}

std::optional<std::filesystem::path> cache_home() {
  if (const std::optional<std::string> cache = environment_text("XDG_CACHE_HOME")) {
    // A relative value is ignored and ~/.cache is used instead.
    if (std::filesystem::path(*cache).is_absolute()) return std::filesystem::path(*cache);
  }
  const std::optional<std::filesystem::path> home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".cache";
}

std::filesystem::path temp_folder() {
  // The first variable set to non-empty UTF-8 wins, even a relative one. Example: TEMP unset, TMP
  // empty and TMPDIR=/var/tmp give /var/tmp.
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    if (auto value = environment_text(name)) return std::filesystem::path(*value);
  }
  return "/tmp";
}

}  // namespace talvo::platform
