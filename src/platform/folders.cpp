/*
 * Finds the user's folders from the environment, falling back to the password database or fixed
 * defaults when a variable is missing, empty or not valid UTF-8; environment_text and
 * environment_value differ only in whether an empty value counts.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/unicode.h"

namespace talvo::platform {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset here, which is what lets local_app_data call front() on the
  // result without checking for emptiness.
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
  // sysconf answers -1 when the system gives no size hint; a 16384-byte buffer is used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero return with a null `found` means the user has no entry; that, any failure, or an empty
  // home folder all answer none.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data() {
  // LOCALAPPDATA is taken as written, whether it is relative or absolute.
  if (auto value = environment_text("LOCALAPPDATA")) return std::filesystem::path(*value);
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (auto value = environment_text("XDG_DATA_HOME"); value && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

std::filesystem::path temp_folder() {
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    // The first of the three that is set, non-empty and valid UTF-8 wins, so an unusable TEMP
    // falls through to TMP.
    if (auto value = environment_text(name)) return std::filesystem::path(*value);
  }
  return "/tmp";
}

}  // namespace talvo::platform
