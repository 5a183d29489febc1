#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

// The per-user application data root: LOCALAPPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share. Empty when none is usable.
std::optional<std::filesystem::path> local_app_data();

// The user's home folder (HOME, else the password database).
std::optional<std::filesystem::path> home_folder();

// The home folder the password database gives this process's user, whatever
// HOME says.
std::optional<std::filesystem::path> account_home_folder();

// Creates the folder with mode 0700 whatever the umask (its missing parents
// with the usual mode). A folder that exists already is left as it is.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// What keep_folder_private found and did.
struct FolderPrivacy {
  enum class State {
    missing,   // no such folder
    closed,    // this user's, closed to others
    narrowed,  // this user's, was open to others and is 0700 now
    foreign,   // another user's: left as it is
  };
  State state = State::missing;
  std::uint32_t owner = 0;        // the folder's owner (foreign)
  std::uint32_t former_mode = 0;  // its mode before (narrowed)
};

// An existing folder of this user (the effective user) that others may enter,
// read or write gets mode 0700; one of another user is left alone. A link in
// the folder's own place is refused, as is anything that is no folder, or a
// mode that cannot be set: the system error text.
std::expected<FolderPrivacy, std::string> keep_folder_private(const std::filesystem::path& folder);

// The user's cache folder: XDG_CACHE_HOME when it is an absolute path, else
// ~/.cache; none without a home.
std::optional<std::filesystem::path> cache_home();

// TEMP, then TMP, then TMPDIR, then /tmp.
std::filesystem::path temp_folder();

// The value of an environment variable when it is set, not empty and valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// The value of an environment variable when it exists and is valid UTF-8,
// possibly empty.
std::optional<std::string> environment_value(const char* name);

}  // namespace talvo::platform
