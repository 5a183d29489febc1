/*
 * Builds and reads desktop entry text through GLib key files. exec_value and desktop_entry_file go
 * one way: they quote arguments into an Exec line and hand plain values to g_key_file_set_string,
 * which adds the escapes. DesktopEntry goes the other way: it holds one loaded key file for its
 * whole life and answers each query with a fresh GLib lookup, so a set_flag change shows in later
 * reads and in file_text. launch_refusal first asks GLib whether it accepts the file as an
 * application, and repeats GLib's checks one by one only to name a reason when it does not.
 */
#include "platform/xdg/desktop_entry.h"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "platform/xdg/glib_owner.h"

namespace talvo::platform {
namespace {

// Tab and newline count as reserved along with the blank, so an argument holding any of them is
// quoted too.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// The locale whose names the startup list shows.
constexpr const char* kFrench = "fr_FR";

// The % is doubled whether or not the argument is quoted. For example, `a b%` gives `"a b%%"`,
// `50%` gives `50%%`, and an empty argument gives `""`.
std::string quoted_argument(std::string_view argument) {
  const bool enclosed = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string text = enclosed ? "\"" : "";
  for (const char c : argument) {
    if (enclosed && kEscapedInQuotes.find(c) != std::string::npos) text += '\\';
    text += c;
    if (c == '%') text += '%';
  }
  if (enclosed) text += '"';
  return text;
}

// GLib's launcher reads %% as % before it splits the line; the other field
// codes stay for the files it is given.
std::string with_percent_read(std::string_view exec) {
  // A % and the character after it are taken as one pair. For example, `run %% %f` becomes `run %
  // %f`. A lone % at the very end is copied as it stands.
  std::string line;
  for (std::size_t at = 0; at < exec.size(); ++at) {
    line += exec[at];
    if (exec[at] == '%' && at + 1 < exec.size()) {
      if (exec[at + 1] != '%') line += exec[at + 1];
      ++at;
    }
  }
  return line;
}

// Bytes that are not UTF-8 are replaced, so the name can go into a French message between
// guillemets.
std::string shown_program(std::string_view program) {
  return fmt::format("« {} »", replace_invalid_utf8(program));
}

bool program_found(const char* program) {
  // GLib returns a newly allocated full path, or null when nothing in PATH matches; the owner
  // frees the path at once.
  return CharsOwner(g_find_program_in_path(program)) != nullptr;
}

// Copies the view so that c_str() ends with a NUL, which a string_view does not promise.
std::string key_text(std::string_view key) {
  return std::string(key);
}

// Group, then key, to its value as written: what a key file holds, in an
// order of its own.
using KeyValues = std::map<std::pair<std::string, std::string>, std::string>;

KeyValues key_values(GKeyFile* keys, std::string_view left_out) {
  KeyValues values;
  // Values are read raw with g_key_file_get_value, escapes kept, so two files match only when
  // their values are written alike.
  const StrvOwner groups(g_key_file_get_groups(keys, nullptr));
  for (gchar** group = groups.get(); *group != nullptr; ++group) {
    const StrvOwner names(g_key_file_get_keys(keys, *group, nullptr, nullptr));
    // g_key_file_get_keys returns null on failure, unlike the groups call above, hence the extra
    // check.
    for (gchar** name = names.get(); name && *name != nullptr; ++name) {
      if (std::string_view(*group) == kDesktopEntryGroup && std::string_view(*name) == left_out) {
        continue;
      }
      const CharsOwner value(g_key_file_get_value(keys, *group, *name, nullptr));
      values.emplace(std::pair(std::string(*group), std::string(*name)),
                     value ? std::string(value.get()) : std::string());
    }
    // A group without keys is a group still.
    values.emplace(std::pair(std::string(*group), std::string()), std::string());
  }
  return values;
}

}  // namespace

// Example: {"/opt/my app/talvo", "--scan"} with "%f" gives `"/opt/my app/talvo" --scan %f`. The
// field code is never quoted.
std::string exec_value(std::span<const std::string> arguments, std::string_view field_code) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += quoted_argument(argument);
  }
  if (!field_code.empty()) {
    if (!line.empty()) line += ' ';
    line += field_code;
  }
  return line;
}

std::string desktop_entry_file(std::span<const EntryGroup> groups) {
  const KeyFileOwner keys(g_key_file_new());
  for (const EntryGroup& group : groups) {
    for (const auto& [key, value] : group.keys) {
      // GLib creates each group when its first key is set. A group with no keys is therefore left
      // out of the text, and a key given twice keeps its last value.
      g_key_file_set_string(keys.get(), group.name.c_str(), key.c_str(), value.c_str());
    }
  }
  const CharsOwner text(g_key_file_to_data(keys.get(), nullptr, nullptr));
  return text ? std::string(text.get()) : std::string();
}

std::expected<DesktopEntry, std::string> DesktopEntry::read(std::string_view text) {
  KeyFile keys(g_key_file_new(), g_key_file_unref);
  GlibError error;
  // Comments and translations are kept so that file_text can write them back. On failure the
  // unique_ptr releases the new key file.
  if (!g_key_file_load_from_data(
          keys.get(), text.data(), text.size(),
          static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
          error.out())) {
    return std::unexpected(fmt::format("l’entrée est illisible ({})", error.message()));
  }
  return DesktopEntry(std::move(keys));
}

bool DesktopEntry::has_group(std::string_view group) const {
  return g_key_file_has_group(keys_.get(), key_text(group).c_str()) != FALSE;
}

bool DesktopEntry::has_key(std::string_view key) const {
  return g_key_file_has_key(keys_.get(), G_KEY_FILE_DESKTOP_GROUP, key_text(key).c_str(),
                            nullptr) != FALSE;
}

std::optional<std::string> DesktopEntry::text(std::string_view key, std::string_view group) const {
  const CharsOwner value(
      g_key_file_get_string(keys_.get(), key_text(group).c_str(), key_text(key).c_str(), nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

std::optional<std::string> DesktopEntry::french_text(std::string_view key) const {
  const CharsOwner value(g_key_file_get_locale_string(keys_.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                      key_text(key).c_str(), kFrench, nullptr));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

std::optional<bool> DesktopEntry::flag(std::string_view key) const {
  GlibError error;
  // g_key_file_get_boolean gives FALSE both for "false" and on error, so only the error tells a
  // missing or non-boolean value apart from false.
  const gboolean value = g_key_file_get_boolean(keys_.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                key_text(key).c_str(), error.out());
  if (error.is_set()) return std::nullopt;
  return value != FALSE;
}

std::optional<std::vector<std::string>> DesktopEntry::list(std::string_view key) const {
  gsize count = 0;
  const StrvOwner items(g_key_file_get_string_list(keys_.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                   key_text(key).c_str(), &count, nullptr));
  if (!items) return std::nullopt;
  // GLib reports the item count, so the vector is built from that count rather than by walking to
  // the null end.
  return std::vector<std::string>(items.get(), items.get() + count);
}

std::optional<std::vector<std::string>> DesktopEntry::exec_arguments() const {
  const std::optional<std::string> exec = text(G_KEY_FILE_DESKTOP_KEY_EXEC);
  if (!exec) return std::nullopt;
  const std::string line = with_percent_read(*exec);
  // g_shell_parse_argv fails on a blank line, so a blank Exec gives an empty list here rather than
  // none. Example: `sh -c "echo 100%%" %f` gives sh, -c, echo 100%, %f.
  if (is_blank(line)) return std::vector<std::string>();
  gchar** raw = nullptr;
  if (!g_shell_parse_argv(line.c_str(), nullptr, &raw, nullptr)) return std::nullopt;
  const StrvOwner arguments(raw);
  std::vector<std::string> split;
  for (gchar** argument = arguments.get(); *argument != nullptr; ++argument) {
    split.emplace_back(*argument);
  }
  return split;
}

// Example: Hidden=yes gives no flag and hides nothing, while X-GNOME-Autostart-enabled=yes gives
// no flag and switches the entry off.
bool DesktopEntry::switched_off() const {
  // A Hidden value that is no boolean hides nothing; an autostart switch that
  // is none keeps the entry off, as the session reads them.
  return flag("Hidden") == true ||
         (has_key("X-GNOME-Autostart-enabled") && flag("X-GNOME-Autostart-enabled") != true);
}

std::optional<std::string> DesktopEntry::launch_refusal() const {
  // A null result means GLib refused the entry. Even an accepted entry is still checked below for
  // a usable Exec.
  const AppInfoOwner application(g_desktop_app_info_new_from_keyfile(keys_.get()));
  if (application) {
    GlibError error;
    const CharsOwner exec(g_key_file_get_string(keys_.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                G_KEY_FILE_DESKTOP_KEY_EXEC, error.out()));
    if (exec && !is_blank(exec.get())) return std::nullopt;
    // Only a missing Exec goes on to the DBusActivatable test; any other read error, such as a
    // value that is not UTF-8, is a refusal.
    if (!exec && !error.matches(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND)) {
      return fmt::format("la ligne Exec est illisible ({})", error.message());
    }
    // An application the session starts through D-Bus needs no program.
    if (flag(G_KEY_FILE_DESKTOP_KEY_DBUS_ACTIVATABLE) == true) return std::nullopt;
    return std::string("l’entrée ne nomme aucun programme (Exec)");
  }
  // GLib says no more than no: its own checks, in its order, tell which.
  const CharsOwner start(g_key_file_get_start_group(keys_.get()));
  if (!start || std::string_view(start.get()) != kDesktopEntryGroup) {
    return std::string("l’entrée ne commence pas par le groupe [Desktop Entry]");
  }
  // A missing Type compares unequal to the expected value, so it is refused too.
  if (text(G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
    return std::string("son type n’est pas Application");
  }
  const std::optional<std::string> try_exec = text(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
  if (try_exec && !try_exec->empty() && !program_found(try_exec->c_str())) {
    return fmt::format("le programme {} de TryExec est introuvable", shown_program(*try_exec));
  }
  const std::optional<std::string> exec = text(G_KEY_FILE_DESKTOP_KEY_EXEC);
  if (exec && !exec->empty()) {
    gchar** raw = nullptr;
    GlibError error;
    if (!g_shell_parse_argv(exec->c_str(), nullptr, &raw, error.out())) {
      return fmt::format("la ligne Exec est illisible ({})", error.message());
    }
    const StrvOwner arguments(raw);
    // g_shell_parse_argv fails on empty or blank text, so a successful split holds at least one
    // argument and index 0 exists.
    if (!program_found(arguments.get()[0])) {
      return fmt::format("le programme {} est introuvable", shown_program(arguments.get()[0]));
    }
  }
  // None of the repeated checks matched, so GLib's refusal is given without a cause.
  return std::string("GLib refuse l’entrée");
}

bool DesktopEntry::same_apart_from(const DesktopEntry& other, std::string_view key) const {
  // Both maps are rebuilt on each call. Comparing sorted maps makes the order of groups and keys,
  // and the comments, irrelevant.
  return key_values(keys_.get(), key) == key_values(other.keys_.get(), key);
}

void DesktopEntry::set_flag(std::string_view key, bool value) {
  // Writes "true" or "false", replacing any earlier value and creating the key when it is missing.
  g_key_file_set_boolean(keys_.get(), G_KEY_FILE_DESKTOP_GROUP, key_text(key).c_str(),
                         value ? TRUE : FALSE);
}

std::string DesktopEntry::file_text() const {
  const CharsOwner text(g_key_file_to_data(keys_.get(), nullptr, nullptr));
  return text ? std::string(text.get()) : std::string();
}

}  // namespace talvo::platform
